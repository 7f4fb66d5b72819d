# The filter's own sources, the one list that both builds of the filter compile:
# filter/CMakeLists.txt (QuovaraFilter.so) and platform/windows/CMakeLists.txt (the Windows
# DLLs) include this file. Where a source has a POSIX and a Win32 side, each build takes
# its own.

# The filter object and its pipeline (quovara_filter_core).
set(QUOVARA_FILTER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HttpFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientHeaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DLL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DLLLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DLLPipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DLLRedirect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterText.cpp
)
set(QUOVARA_FILTER_CORE_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterStrings.cpp)
set(QUOVARA_FILTER_CORE_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterStrings_win32.cpp)

# The two exports, GetFilterVersion and HttpFilterProc (the library itself).
set(QUOVARA_FILTER_EXPORT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Exports.cpp)
