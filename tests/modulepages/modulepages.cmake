# Feedback and online help: the page addresses and their parameters, the work-time question to
# a local HTTPS server and the learning client started as a real process.
kv_add_test(help_online_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/help_online_test.cpp
  DEPS modulepages)
# The About box (offscreen, grabbed), its upgrade check and the help and tutorial files.
kv_add_test(about_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/about_test.cpp DEPS modulepages)
# The welcome page through the modules library's exports, bound by name.
kv_add_test(welcome_page_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/welcome_page_test.cpp
  DEPS modulepages)
target_link_libraries(welcome_page_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(welcome_page_test KVModules)
# The window of an installation page, with a stand-in for the portal's export that places the
# browser program's window (the test program exports it as the portal does).
kv_add_test(help_page_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/help_page_window_test.cpp
  DEPS modulepages)
