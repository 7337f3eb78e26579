# Tests of the list-menu family: style options and drawing, layout and items, the controls.
kv_add_test(uikit_listmenu_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_options_test.cpp DEPS uikit)
kv_add_test(uikit_listmenu_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_layout_test.cpp DEPS uikit)
kv_add_test(uikit_listmenu_widget_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/listmenu_widget_test.cpp DEPS uikit)
# The grabs again at twice the pixel ratio: the back buffer must follow the screen.
add_test(NAME ListMenuWidget.GrabsAtTwiceThePixelRatio
  COMMAND $<TARGET_FILE:kv_uikit_tests> --gtest_filter=ListMenuWidget.GrabsOfAListMenuAndAPopupMenu)
set_tests_properties(ListMenuWidget.GrabsAtTwiceThePixelRatio PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
