# The one-click backup and restore of the window program: engine, manifest, settings,
# hand-over of a second start, and the windows. The catalogue, the settings, the manifest and
# the tool's helpers and the reader of the portable device's packs serve the windowless engine
# too.
find_package(Qt6 REQUIRED COMPONENTS Xml)
target_sources(datamgr_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMDevicePack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMFilesXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMToolBase.cpp)
target_link_libraries(datamgr_engine PUBLIC Qt6::Xml)
target_sources(datamgr PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMEngineBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMEngineRestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMFolderBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMOtherMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRecoverForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMMainForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMWindowMode.cpp)
target_link_libraries(datamgr PUBLIC Qt6::Xml)
# The restore question reads the manifest out of an archive with the cloud backup's reader.
target_link_libraries(datamgr PRIVATE cloud)
