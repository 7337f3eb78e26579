# The second process of the ini-file lock test.
add_executable(ini_peer ${CMAKE_CURRENT_LIST_DIR}/ini_peer.cpp)
kv_apply_common(ini_peer)
target_link_libraries(ini_peer PRIVATE kv_core)
set_target_properties(ini_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(ini_hardening_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_hardening_test.cpp)
target_compile_definitions(ini_hardening_test PRIVATE INI_PEER="$<TARGET_FILE:ini_peer>")
add_dependencies(ini_hardening_test ini_peer)
