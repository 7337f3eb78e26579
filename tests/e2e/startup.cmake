# The whole start of the portal program, driven by a preloaded user.
add_library(kv_e2e_driver MODULE ${CMAKE_CURRENT_LIST_DIR}/portal_driver.cpp)
kv_apply_common(kv_e2e_driver)
target_link_libraries(kv_e2e_driver PRIVATE runtime Qt6::Widgets)
set_target_properties(kv_e2e_driver PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
kv_add_test(startup_chain_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_chain_test.cpp)
target_compile_definitions(startup_chain_test PRIVATE
  KV_E2E_DRIVER="$<TARGET_FILE:kv_e2e_driver>")
add_dependencies(startup_chain_test kv_e2e_driver KVPortalnew KVModules)
