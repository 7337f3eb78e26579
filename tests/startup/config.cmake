kv_add_test(pubfuncs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pubfuncs_test.cpp DEPS startup)
