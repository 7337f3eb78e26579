add_executable(module_host ${CMAKE_CURRENT_LIST_DIR}/module_host.c)
target_link_libraries(module_host PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(module_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(hardening_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardening_e2e_test.cpp
  DEPS Qt6::Network)
target_compile_definitions(hardening_e2e_test PRIVATE
  KV_MODULE_HOST="$<TARGET_FILE:module_host>" KV_E2E_DRIVER="$<TARGET_FILE:kv_e2e_driver>")
add_dependencies(hardening_e2e_test module_host kv_e2e_driver KVModules KVPortalnew
  KVDataMgrTools)

# A killed process of the user leaves a window socket for the portal to clean up.
add_dependencies(portal_instance_test router_peer)
target_compile_definitions(portal_instance_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
