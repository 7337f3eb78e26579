# The windowless modes: backup, restore, records and their helpers.
target_sources(datamgr PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMBackupArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMBackupArchiveZip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMDatabases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRestore.cpp)
target_link_libraries(datamgr PUBLIC settings PRIVATE Qt6::Concurrent PkgConfig::SQLCIPHER PkgConfig::LIBZIP
                      ${CMAKE_DL_LIBS})
