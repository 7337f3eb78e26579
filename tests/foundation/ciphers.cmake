# Tests of the ciphers and the encrypted configuration files.
kv_add_test(des_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/des_test.cpp)
kv_add_test(cfgfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cfgfile_test.cpp)
target_link_libraries(cfgfile_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(cfgfile_test KVModules)
