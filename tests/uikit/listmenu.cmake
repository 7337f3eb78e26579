# Tests of the list-menu family: style options and drawing, layout and items, the controls.
kv_add_test(uikit_listmenu_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_options_test.cpp DEPS uikit)
kv_add_test(uikit_listmenu_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_layout_test.cpp DEPS uikit)
kv_add_test(uikit_listmenu_widget_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_widget_test.cpp DEPS uikit)
