# The control finder's key grabbed for the whole desktop, on an X server of the test's own with
# keys pressed through XTest.
add_executable(kv_hotkey_desktop_tests ${CMAKE_CURRENT_LIST_DIR}/hotkey_desktop_test.cpp)
kv_apply_test_common(kv_hotkey_desktop_tests)
target_link_libraries(kv_hotkey_desktop_tests PRIVATE kvtest_support mainwindow xcb)
set_target_properties(kv_hotkey_desktop_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                          ${CMAKE_BINARY_DIR}/tests/bin)
add_test(NAME guide_finder_key_desktop
         COMMAND ${KV_OWN_DISPLAY} 1024x768x24 $<TARGET_FILE:kv_hotkey_desktop_tests>)
set_tests_properties(guide_finder_key_desktop PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb"
  LABELS mainwindow TIMEOUT 120)
