# The separate browser program, the tab browser, the pop-up browser and the bulletin window:
# unit tests without a display (the browser program started stand-alone only records its start
# there), and one program under a virtual X display (with a window manager for the separate
# browser) that drives the real browser program.
kv_add_test(browser_windows_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/separate_browser_test.cpp
  DEPS container_browser container)
add_dependencies(browser_windows_test ZIVuredov)

add_executable(kv_browser_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/browser_windows_web_test.cpp)
kv_apply_common(kv_browser_window_tests)
target_link_libraries(kv_browser_window_tests PRIVATE kvtest_support container_browser xcb)
set_target_properties(kv_browser_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                         ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(kv_browser_window_tests PRIVATE
                           KV_TEST_PLUGINS_DIR="${KV_TEST_PLUGINS_DIR}")
add_dependencies(kv_browser_window_tests ZIVuredov TestBrowsePluginA)
add_test(NAME browser_window_pages COMMAND ${KV_OWN_DISPLAY} 1280x1024x24
                                           $<TARGET_FILE:kv_browser_window_tests>)
set_tests_properties(browser_window_pages PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
  LABELS browser TIMEOUT 600)
