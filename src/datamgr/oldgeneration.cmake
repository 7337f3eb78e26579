# Conversion of backups of the older portal generation: its Access database read through
# mdbtools, the migration into the current databases and the conversion run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMDB REQUIRED IMPORTED_TARGET libmdb)
target_sources(datamgr_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DMAccountStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMOldPortalDb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMOldPortalMigration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DMOldBackupConvert.cpp)
target_link_libraries(datamgr_engine PRIVATE PkgConfig::LIBMDB)
# Ending the programs a restore must not run beside.
target_sources(datamgr_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DMProcessHelpers.cpp)
# The time of the windowless runs from the installation's time servers.
target_sources(datamgr_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DMNetworkTime.cpp)
