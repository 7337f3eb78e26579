# The main-window messages meet a main window of another process.
target_compile_definitions(uikit_mainframemsg_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
add_dependencies(uikit_mainframemsg_test router_peer)
