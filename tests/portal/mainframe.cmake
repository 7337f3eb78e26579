# The main window of the default installation.
kv_add_test(default_mainwindow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_mainwindow_test.cpp
  DEPS portal)
