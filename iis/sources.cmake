# The sources of the web server integration (quovara_iis), the one list that both builds
# compile: iis/CMakeLists.txt, and the Windows tree's quovara_panel_base
# (platform/windows/CMakeLists.txt). IIS 6's binding has a side of each: this platform's
# store here, ADSI on Windows.
set(QUOVARA_IIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GrantFolderAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IISEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogFolderAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RedirectionGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RestartWebServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebServerSettings.cpp
)
set(QUOVARA_IIS_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/IISEditorMetabase.cpp)
set(QUOVARA_IIS_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/IISEditorMetabase_win32.cpp)
