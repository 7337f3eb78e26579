# Host services of the login and company code.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVHost.cpp)
