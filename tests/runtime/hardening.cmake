# Keys at rest and shared database connections.
kv_add_test(database_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/database_keys_test.cpp)
target_link_libraries(database_keys_test PRIVATE PkgConfig::SQLCIPHER)
kv_add_test(install_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp)

kv_add_test(runtime_hardening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_hardening_test.cpp)
target_compile_definitions(runtime_hardening_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
add_dependencies(runtime_hardening_test router_peer)
