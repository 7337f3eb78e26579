# The message-centre library on a real keyed database, loaded with dlopen.
kv_add_test(message_store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_store_test.cpp)
add_dependencies(message_store_test KVMessageCenter)
target_link_libraries(message_store_test PRIVATE ${CMAKE_DL_LIBS})
