# The second process of the message-box tests: boxes shown in a process of their own, whose
# stderr the test reads.
add_executable(messagebox_peer ${CMAKE_CURRENT_LIST_DIR}/messagebox_peer.cpp)
kv_apply_common(messagebox_peer)
# A windowed program: the window library shows its boxes.
target_link_libraries(messagebox_peer PRIVATE kv_core desktop)
set_target_properties(messagebox_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                 ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(messagebox_test PRIVATE MESSAGEBOX_PEER="$<TARGET_FILE:messagebox_peer>")
add_dependencies(messagebox_test messagebox_peer)
