# The agreement window with the real web view: a program that links no web engine loads the
# browser library with the first page, on an X server of its own.
add_executable(kv_cloud_web_tests ${CMAKE_CURRENT_LIST_DIR}/agreement_web_test.cpp)
kv_apply_test_common(kv_cloud_web_tests)
target_link_libraries(kv_cloud_web_tests PRIVATE kvtest_support cloud)
set_target_properties(kv_cloud_web_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/tests/bin)
add_dependencies(kv_cloud_web_tests KVWebBrowser)
add_test(NAME CloudAgreementWeb COMMAND ${KV_OWN_DISPLAY} 1280x1024x24
                                        $<TARGET_FILE:kv_cloud_web_tests>)
set_tests_properties(CloudAgreementWeb PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
  LABELS "cloud;browser" TIMEOUT 300)
