# The window sockets of the message router (platform) need Qt Network in the runtime.
target_link_libraries(runtime PUBLIC Qt6::Network)
