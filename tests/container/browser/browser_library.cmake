# The browser library as the portal loads it, from a program that links no web engine; each case
# in a process of its own under a virtual X display.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineCore WebEngineWidgets)
add_executable(kv_browser_library_tests ${CMAKE_CURRENT_SOURCE_DIR}/browser_library_test.cpp)
kv_apply_test_common(kv_browser_library_tests)
target_link_libraries(kv_browser_library_tests PRIVATE kvtest_support container_webshow)
# The browser control's header names web engine classes; the program uses only the control's
# interface and links nothing of the engine.
target_include_directories(kv_browser_library_tests PRIVATE
  $<TARGET_PROPERTY:Qt6::WebEngineCore,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:Qt6::WebEngineWidgets,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(kv_browser_library_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                          ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(kv_browser_library_tests PRIVATE
  KV_E2E_DRIVER="$<TARGET_FILE:kv_e2e_driver>")
add_dependencies(kv_browser_library_tests KVWebBrowser KVPortalnew KVModules kv_e2e_driver ZIVuredov)
foreach(case IN ITEMS BrowserLibrary.TheFirstPageLoadsTheLibraryWhosePagesRunPortalFunctions
                      BrowserLibrary.TheSeparateBrowsersEventsReachTheHandlerAModuleHandedOver
                      BrowserLibrary.WithoutTheLibraryNoPageIsShownAndTheFailureIsLogged
                      PortalProgram.LinksNeitherTheWebEngineNorQuickNorQml
                      Frames/PortalStart.TheWebEngineComesAtStepThirteenOnlyWithTheFrameThatAsksForIt/0
                      Frames/PortalStart.TheWebEngineComesAtStepThirteenOnlyWithTheFrameThatAsksForIt/1)
  add_test(NAME ${case} COMMAND ${KV_OWN_DISPLAY} 1280x1024x24
                                $<TARGET_FILE:kv_browser_library_tests> --gtest_filter=${case})
  set_tests_properties(${case} PROPERTIES
    ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
    LABELS browser TIMEOUT 300)
endforeach()
