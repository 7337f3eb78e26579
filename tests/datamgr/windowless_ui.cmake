# The splash and the message box of the windowless backup and restore.
kv_add_test(datamgr_windowless_ui_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowless_ui_test.cpp
  DEPS datamgr)
# The steps both programs of the tool write to its daily log.
kv_add_test(datamgr_window_program_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_program_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER)
