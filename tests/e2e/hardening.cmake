# A killed process of the user leaves a window socket for the portal to clean up.
add_dependencies(portal_instance_test router_peer)
target_compile_definitions(portal_instance_test PRIVATE ROUTER_PEER="$<TARGET_FILE:router_peer>")
