# The sources of the registration formats that both builds compile: registration/
# CMakeLists.txt, and the Windows tree's quovara_panel_base (platform/windows/
# CMakeLists.txt), where IIS 6's metabase is reached through ADSI instead of this
# platform's store (registration/AdsiObject_win32.cpp, Windows only).

# applicationHost.config: the reader (expat) and the edits at its offsets.
set(QUOVARA_REGISTRATION_APPHOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AppHostReader.c
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationHostText.cpp
)
# The edits of IIS 6's FilterLoadOrder text, which both sides make.
set(QUOVARA_REGISTRATION_LOAD_ORDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterLoadOrder.cpp)
