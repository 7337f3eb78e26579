# Tests of the menu bar: graphic layers and style options, items and layout, the control.
kv_add_test(uikit_menubar_graphics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menubar_graphics_test.cpp DEPS uikit)
kv_add_test(uikit_menubar_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menubar_layout_test.cpp DEPS uikit)
kv_add_test(uikit_menubar_control_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menubar_control_test.cpp DEPS uikit)
