# The usage records joined to the container and the company context, with the scripted modules
# library of the bridge tests as the business component and a sub-application's view module.
kv_add_test(usage_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/usage_join_test.cpp DEPS portal)
target_compile_definitions(usage_join_test PRIVATE
  USAGE_JOIN_MODULES_FIXTURE="$<TARGET_FILE:bridge_modules_fixture>"
  KV_TEST_SUBAPPS_DIR="${CMAKE_BINARY_DIR}/tests/subapps")
add_dependencies(kv_portal_tests bridge_modules_fixture TestSubApp)
