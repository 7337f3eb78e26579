# The bounded reader of outside XML.
kv_add_test(outside_xml_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/outside_xml_test.cpp)
