# The main window at work: command tables (with a second process), menus and exports, function
# tabs, the post-login start and the shutdown (in a child process).
kv_add_test(atwork_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/commands_menus_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/commands_atwork_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/functabs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/postlogin_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shutdown_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/overflow_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/skin_bulletin_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/helppane_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/skin_test.cpp
  DEPS mainwindow views)
