# The portal makes its first HTTP exchanges (the network time) on a worker thread while the login
# window opens: libcurl, which the runtime otherwise opens at that moment, is loaded with the
# program instead, so that the exchange does not wait for the library and its dependencies. The
# program calls none of it itself, hence the link without --as-needed.
target_link_libraries(KVPortalnew PRIVATE "-Wl,--push-state,--no-as-needed,-lcurl,--pop-state")
