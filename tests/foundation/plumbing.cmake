# Fixture libraries for the binding tests, loaded with dlopen from their build location.
foreach(kind full bare)
  add_library(plumbing_fixture_${kind} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/privilege_fixture.cpp)
  target_include_directories(plumbing_fixture_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(plumbing_fixture_${kind} PRIVATE FIXTURE_NAME="${kind}")
  set_target_properties(plumbing_fixture_${kind} PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
endforeach()
target_compile_definitions(plumbing_fixture_full PRIVATE FIXTURE_WITH_INIT_USER)

kv_add_test(basedll_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/basedll_test.cpp DEPS foundation runtime)
add_dependencies(basedll_test plumbing_fixture_full plumbing_fixture_bare)
target_compile_definitions(basedll_test PRIVATE
  PRIVILEGE_FIXTURE_FULL_LIB="$<TARGET_FILE:plumbing_fixture_full>"
  PRIVILEGE_FIXTURE_BARE_LIB="$<TARGET_FILE:plumbing_fixture_bare>")

kv_add_test(simquery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/simquery_test.cpp DEPS foundation runtime)
kv_add_test(async_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/async_test.cpp DEPS foundation runtime)
kv_add_test(hashtable_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hashtable_test.cpp DEPS foundation runtime)
kv_add_test(toolsvund_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolsvund_test.cpp DEPS foundation runtime)
