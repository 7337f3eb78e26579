kv_add_test(gbk_ini_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gbk_ini_test.cpp)
kv_add_test(paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp)
kv_add_test(router_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/router_test.cpp)
kv_add_test(own_processes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/own_processes_test.cpp)
