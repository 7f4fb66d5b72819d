# The sources of the configuration's targets, the one list that both builds compile (the
# filter's, and the control panel's write side): config/CMakeLists.txt and the Windows DLLs'
# platform/windows/CMakeLists.txt include this file. Where a source has a POSIX and a
# Win32 side, each build takes its own.

# quovara_config_key: Quovara's registry key, the configuration path and StartupProblem.
set(QUOVARA_CONFIG_KEY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QuovaraKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupProblem.cpp
)
set(QUOVARA_CONFIG_KEY_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupProblemRegistry.cpp)
set(QUOVARA_CONFIG_KEY_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupProblemRegistry_win32.cpp)

# IniConfig's read side (quovara_config); its write side, IniConfigWrite.cpp
# (quovara_config_write), is not part of the filter.
set(QUOVARA_INICONFIG_SOURCES ${CMAKE_CURRENT_LIST_DIR}/IniConfig.cpp)

# IniConfig's write side (quovara_config_write): the control panel's, on both builds.
set(QUOVARA_INICONFIG_WRITE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/IniConfigWrite.cpp)
