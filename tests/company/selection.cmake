# Tests of choosing the company: the selection exports through the modules library, and the
# selection, management and switch windows offscreen. The test program exports the portal's
# switch event, which the modules library looks up in its host.
kv_add_test(loadcompany_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loadcompany_exports_test.cpp DEPS company)
set_target_properties(kv_company_tests PROPERTIES ENABLE_EXPORTS ON)
# A sub-application's column library, copied into the test installations' sub-application
# folders.
add_library(kv_test_othinfo MODULE ${CMAKE_CURRENT_LIST_DIR}/select_subapp_columns.cpp)
target_include_directories(kv_test_othinfo PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kv_test_othinfo PRIVATE Qt6::Core)
kv_add_test(select_dialogs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/select_dialogs_test.cpp DEPS company)
target_compile_definitions(select_dialogs_test PRIVATE
  KV_TEST_OTHINFO_LIB="$<TARGET_FILE:kv_test_othinfo>")
add_dependencies(kv_company_tests kv_test_othinfo)
# The exports' tests load the modules library of the build tree, which links this folder: build
# it with the tests so they never run a stale copy.
add_dependencies(kv_company_tests KVModules)
