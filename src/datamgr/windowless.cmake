# The windowless modes: backup, restore, records and their helpers, the tool's run, and the
# splash and the box, whose windows (where a display shows them) are in datamgr.
target_sources(datamgr_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMBackupArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMBackupArchiveZip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMDatabases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMMsgDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMRunWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMSplash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMToolMain.cpp)
target_link_libraries(datamgr_engine PRIVATE PkgConfig::SQLCIPHER PkgConfig::LIBZIP ZLIB::ZLIB
                      ${CMAKE_DL_LIBS})
target_sources(datamgr PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMMsgDlgForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMSplashForm.cpp)
target_link_libraries(datamgr PUBLIC settings PRIVATE PkgConfig::SQLCIPHER PkgConfig::LIBZIP
                      ${CMAKE_DL_LIBS})
