# The sub-application records and their readers; the dispatcher over function records with a
# real module library, a real program and web addresses.
add_library(form_module_fixture MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/form_module_fixture.cpp)
kv_apply_common(form_module_fixture)
set_target_properties(form_module_fixture PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/tests/fixtures)
kv_add_test(func_dispatch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/func_dispatch_test.cpp)
add_dependencies(func_dispatch_test form_module_fixture)
target_compile_definitions(func_dispatch_test PRIVATE
  FORM_MODULE_FIXTURE="$<TARGET_FILE:form_module_fixture>")
kv_add_test(subapps_config_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapps_config_test.cpp)
