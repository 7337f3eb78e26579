# Outside XML that would grow past its size, met by the real portal program on a copy of the
# built installation and by the stand-ins of the crypt-manage and task libraries.
kv_add_test(outside_xml_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/outside_xml_e2e_test.cpp)
add_dependencies(outside_xml_e2e_test KVPortalnew KVModules KVCryptManage KVtask)
