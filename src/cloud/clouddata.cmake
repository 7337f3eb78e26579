# Cloud backup, data side: data packs and scramblers, the cloud data manager with its export
# rules and version tables, and the export and restore runs.
target_sources(cloud_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CloudSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataPack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudArchive.cpp
)
target_link_libraries(cloud_base PRIVATE PkgConfig::LIBZIP)
target_sources(cloud PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StringScramblers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudFileInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudDataDll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudDataMgnt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudVersionTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudExportRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudRestoreRun.cpp
)
target_link_libraries(cloud PUBLIC Qt6::Xml)
