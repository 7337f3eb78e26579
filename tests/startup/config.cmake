kv_add_test(pubfuncs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pubfuncs_test.cpp DEPS startup)
kv_add_test(dbconfig_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dbconfig_test.cpp DEPS startup)
kv_add_test(difference_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/difference_test.cpp DEPS startup)
kv_add_test(appframework_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/appframework_test.cpp DEPS startup)
