# The main window's logo and the navigation dispatcher it shares with the modules library.
kv_add_test(navhooks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/navhooks_test.cpp DEPS portal)
