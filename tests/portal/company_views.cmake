# The commands that ready and free a sub-application's view and company, sent to the main window
# and run against a real module library loaded with dlopen.
kv_add_test(company_views_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_views_test.cpp
  DEPS portal)
target_compile_definitions(company_views_test PRIVATE
  KV_TEST_SUBAPPS_DIR="${CMAKE_BINARY_DIR}/tests/subapps")
add_dependencies(company_views_test TestSubApp TestSignOn)
