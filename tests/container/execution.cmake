# Function execution, sub-application views, the sign-on hand-off and menu paths, run against
# two real module libraries loaded with dlopen.
set(KV_TEST_SUBAPPS_DIR ${CMAKE_BINARY_DIR}/tests/subapps)
kv_add_outside_library(TestSubApp OUTPUT_DIR ${KV_TEST_SUBAPPS_DIR}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapps/TestSubApp.cpp)
kv_add_outside_library(TestSignOn OUTPUT_DIR ${KV_TEST_SUBAPPS_DIR}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapps/TestSignOn.cpp)

kv_add_test(execution_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/execution_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sso_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menupath_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/navigation_test.cpp
  DEPS container)
target_compile_definitions(execution_test PRIVATE KV_TEST_SUBAPPS_DIR="${KV_TEST_SUBAPPS_DIR}")
# The navigation tests read their view files through the modules library.
add_dependencies(execution_test TestSubApp TestSignOn KVModules)
