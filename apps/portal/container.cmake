# The portal's application container.
target_link_libraries(KVPortalnew PRIVATE container)
