# The second process of the cross-process message tests.
add_executable(router_peer ${CMAKE_CURRENT_LIST_DIR}/router_peer.cpp)
kv_apply_common(router_peer)
target_link_libraries(router_peer PRIVATE kv_core)
set_target_properties(router_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(crossprocess_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/crossprocess_test.cpp
  DEPS Qt6::Network)
target_compile_definitions(crossprocess_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
add_dependencies(crossprocess_test router_peer)
