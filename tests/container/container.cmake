# The application container on fixture installations written by the tests.
kv_add_test(container_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapp_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/usage_events_test.cpp
  DEPS container)
target_compile_definitions(container_test PRIVATE KV_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")

# Encrypts a plain file of resources/sources into the default installation tree.
add_executable(encrypt_default_file ${CMAKE_CURRENT_LIST_DIR}/encrypt_default_file.cpp)
kv_apply_common(encrypt_default_file)
target_link_libraries(encrypt_default_file PRIVATE kv_core)
set_target_properties(encrypt_default_file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
