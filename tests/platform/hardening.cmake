kv_add_test(messagebox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/messagebox_test.cpp)

# Registry changes answer whether they reached the store; dropping the answer is an error.
foreach(variant checked discarded)
  add_library(registry_probe_${variant} OBJECT EXCLUDE_FROM_ALL
              ${CMAKE_CURRENT_LIST_DIR}/registry_probe.cpp)
  target_include_directories(registry_probe_${variant} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(registry_probe_${variant} PRIVATE Qt6::Core)
  target_compile_options(registry_probe_${variant} PRIVATE -Werror=unused-result)
  add_test(NAME registry_write_answer_${variant}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target registry_probe_${variant})
endforeach()
target_compile_definitions(registry_probe_discarded PRIVATE KV_PROBE_DISCARD)
set_tests_properties(registry_write_answer_discarded PROPERTIES WILL_FAIL TRUE)
set_tests_properties(registry_write_answer_checked registry_write_answer_discarded
                     PROPERTIES RESOURCE_LOCK kv_build_tree)
