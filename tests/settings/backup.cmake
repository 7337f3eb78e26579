# Tests of the automatic backups, the update script, the restore request, the backup page, the
# folder picker and the task library binding. They use the real task library stand-in and a
# recording tool program from the installation tree.
kv_add_test(settings_backup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/auto_backup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/autobackup_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/update_script_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/restore_request_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backup_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/task_dll_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SettingsFixtures.cpp
  DEPS settings PkgConfig::SQLCIPHER)
add_dependencies(kv_settings_tests KVtask KVEmergency KVModules ZEDIZoz)
