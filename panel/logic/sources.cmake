# The sources of the control panel's toolkit-free logic (quovara_panel_logic), the one list
# that both builds compile: panel/logic/CMakeLists.txt for the Qt panel, and the Windows
# tree's quovara_panel_base (platform/windows/CMakeLists.txt) for QuovaraPanel.exe. FileText
# has a side of each: ICU here, the system's conversions on Windows.
set(QUOVARA_PANEL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ControlTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileTextSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListEntryCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileFailure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnsavedChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RelaunchApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListPageLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DomainFilterLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DomainDialogLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RedirectionLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RedirectionDialogLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdvancedConfigurationLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageExtensionDialogLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BasicConfigurationLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackupRestoreLogic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowLogic.cpp
)
set(QUOVARA_PANEL_LOGIC_POSIX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileText.cpp)
set(QUOVARA_PANEL_LOGIC_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileText_win32.cpp)
