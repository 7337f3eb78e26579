# The drawn badge and sort arrows of the message-history and log-viewer grids.
kv_add_test(grid_look_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_look_test.cpp DEPS views)
# The log viewer embedded through the modules library's export.
kv_add_test(log_embed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_embed_test.cpp)
target_link_libraries(log_embed_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(log_embed_test KVModules)
