# The program the start-up program tests launch; it records its arguments.
add_executable(startup_probe ${CMAKE_CURRENT_LIST_DIR}/fixtures/startup_probe.cpp)
kv_apply_common(startup_probe)
set_target_properties(startup_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(extension_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sysprocess_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/startup_programs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/datatool_handover_test.cpp
  DEPS startup views datamgr)
add_dependencies(extension_test startup_probe)
target_compile_definitions(extension_test PRIVATE STARTUP_PROBE="$<TARGET_FILE:startup_probe>")
