# The texts of the main window's status and the company permit of the context switches.
kv_add_test(mainframe_binding_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframe_binding_test.cpp
  DEPS portal)
# Requests of another process reach the main window from a real second process.
add_dependencies(mainframe_binding_test router_peer)
target_compile_definitions(mainframe_binding_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
# The channel overflow popup filled from the navigation bar and its refresh.
kv_add_test(overflow_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/overflow_join_test.cpp
  DEPS portal)
# The settings centre of the default installation with the modules library's pages.
kv_add_test(settings_centre_join_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_centre_join_test.cpp DEPS portal)
