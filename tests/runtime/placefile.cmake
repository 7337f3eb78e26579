kv_add_test(place_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/place_file_test.cpp)
