# The portal's composition: every seam it declares is set; its simple-menu maker.
kv_add_test(composition_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/composition_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/simple_menu_test.cpp DEPS portal)
