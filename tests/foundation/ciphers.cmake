# Tests of the ciphers and the encrypted configuration files.
kv_add_test(des_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/des_test.cpp)
kv_add_test(stringciphers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stringciphers_test.cpp)
# These bind the exports of the built modules library by name.
kv_add_test(cfgfile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cfgfile_test.cpp)
kv_add_test(regcrypt_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/regcrypt_test.cpp)
foreach(test cfgfile_test regcrypt_test)
  target_link_libraries(${test} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${test} KVModules)
endforeach()
