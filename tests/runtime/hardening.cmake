kv_add_test(runtime_hardening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_hardening_test.cpp)
target_compile_definitions(runtime_hardening_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
add_dependencies(runtime_hardening_test router_peer)
