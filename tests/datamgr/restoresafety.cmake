# Restores killed at each step, backups killed while they write, the command line's failures,
# run-state files the installation did not write, both tools on the default installation as
# built, and backups and restores across installations and key forms: the real tool as a process.
kv_add_test(datamgr_restore_safety_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/restore_safety_support.cpp
          ${CMAKE_CURRENT_LIST_DIR}/crash_restore_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/default_install_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/restore_keys_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/crash_backup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run_state_trust_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER PkgConfig::LIBZIP)
add_dependencies(kv_datamgr_tests KVDataMgrTools ZEDIZoz KVPortalnew KvSetup kv_default_tree)
