# The browser plug-in bridge: methods called by name and the plug-in log in this program, and
# the built modules library's plug-in bound by name as the browser binds it.
kv_add_test(plugin_invoke_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_invoke_test.cpp
  DEPS foundation runtime)
kv_add_test(plugin_bridge_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_bridge_test.cpp
  DEPS foundation runtime)
target_link_libraries(plugin_bridge_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(plugin_bridge_test KVModules)
# The test program exports "IncMultiProcWebBrowser" as the portal does.
set_target_properties(kv_foundation_tests PROPERTIES ENABLE_EXPORTS ON)
kv_add_test(web_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_values_test.cpp DEPS foundation)
