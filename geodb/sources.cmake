# The database reader's sources (quovara_geodb), the one list that both builds of the
# filter compile: geodb/CMakeLists.txt and the Windows DLLs' platform/windows/CMakeLists.txt
# include this file.
set(QUOVARA_GEODB_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AddressText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoDatabaseIndex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeaderCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UInt128.cpp
)
