# Fixture libraries of the bridge tests: a modules library whose exports are scripted by the
# test, and company hook libraries.
add_library(bridge_modules_fixture MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/bridge_modules_fixture.cpp)
add_library(bridge_hook_fixture MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/hook_fixture.cpp)
foreach(fixture bridge_modules_fixture bridge_hook_fixture)
  kv_apply_common(${fixture})
  set_target_properties(${fixture} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
endforeach()
target_link_libraries(bridge_modules_fixture PRIVATE kv_core)
target_link_libraries(bridge_hook_fixture PRIVATE Qt6::Core)

kv_add_test(bridge_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/component_bridge_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/startup_hooks_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_host_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/company_io_binding_test.cpp
  DEPS startup)
# The test program exports "EventBus" as the portal does.
set_target_properties(kv_startup_tests PROPERTIES ENABLE_EXPORTS ON)
# The binding test also loads the build tree's modules library, which links this folder.
add_dependencies(bridge_test bridge_modules_fixture bridge_hook_fixture ROVuvazuv KVModules)
target_compile_definitions(bridge_test PRIVATE
  MODULES_FIXTURE="$<TARGET_FILE:bridge_modules_fixture>"
  HOOK_FIXTURE="$<TARGET_FILE:bridge_hook_fixture>"
  CORE_LIBRARY_DIR="${KV_INSTALL_TREE}")
