kv_add_test(datavo_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/datavo_test.cpp)
kv_add_test(params_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp)
kv_add_test(callbuffer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/callbuffer_test.cpp)
kv_add_test(allcores_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/allcores_test.cpp)
