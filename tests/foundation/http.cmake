kv_add_test(http_reachability_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_reachability_test.cpp
  DEPS foundation runtime)

# Stand-ins of libraries with the crypt-type exports, copied into a test installation.
foreach(kind full partial)
  add_library(securitymgr_fixture_${kind} MODULE
    ${CMAKE_CURRENT_LIST_DIR}/fixtures/securitymgr_fixture.cpp)
  target_include_directories(securitymgr_fixture_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(securitymgr_fixture_${kind} PRIVATE FIXTURE_NAME="${kind}")
  set_target_properties(securitymgr_fixture_${kind} PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
endforeach()
target_compile_definitions(securitymgr_fixture_partial PRIVATE FIXTURE_PARTIAL)

kv_add_test(securitymgr_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/securitymgr_test.cpp
  DEPS foundation runtime)
add_dependencies(securitymgr_test securitymgr_fixture_full securitymgr_fixture_partial)
target_compile_definitions(securitymgr_test PRIVATE
  SECURITY_FIXTURE_FULL_LIB="$<TARGET_FILE:securitymgr_fixture_full>"
  SECURITY_FIXTURE_PARTIAL_LIB="$<TARGET_FILE:securitymgr_fixture_partial>")

kv_add_test(httpproxy_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/httpproxy_test.cpp
  DEPS foundation runtime)
