# A log-out whose login fails, with the scripted modules library of the bridge tests as the
# business component and the main window's own shutdown.
kv_add_test(relogin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/relogin_test.cpp DEPS portal)
target_compile_definitions(relogin_test PRIVATE
  RELOGIN_MODULES_FIXTURE="$<TARGET_FILE:bridge_modules_fixture>")
add_dependencies(kv_portal_tests bridge_modules_fixture)
