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

# The second process of the ini-file lock test.
add_executable(ini_peer ${CMAKE_CURRENT_LIST_DIR}/ini_peer.cpp)
kv_apply_common(ini_peer)
target_link_libraries(ini_peer PRIVATE kv_core)
set_target_properties(ini_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(ini_hardening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_hardening_test.cpp)
target_compile_definitions(ini_hardening_test PRIVATE INI_PEER="$<TARGET_FILE:ini_peer>")
add_dependencies(ini_hardening_test ini_peer)
