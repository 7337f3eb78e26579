# Modal dialogs placed on an X server of the test's own with a window manager (openbox).
add_executable(kv_dialog_place_desktop_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_place_desktop_test.cpp)
kv_apply_test_common(kv_dialog_place_desktop_tests)
target_link_libraries(kv_dialog_place_desktop_tests PRIVATE kvtest_support uikit xcb)
set_target_properties(kv_dialog_place_desktop_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                              ${CMAKE_BINARY_DIR}/tests/bin)
add_test(NAME DialogPlace.TheToolkitSeesAModalDialogWhereTheXServerShowsIt
         COMMAND ${KV_OWN_DISPLAY} 1366x768x24 $<TARGET_FILE:kv_dialog_place_desktop_tests>)
set_tests_properties(DialogPlace.TheToolkitSeesAModalDialogWhereTheXServerShowsIt PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb"
  LABELS uikit TIMEOUT 300)
