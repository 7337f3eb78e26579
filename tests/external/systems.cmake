# Tests of the external systems: configuration and registration files, the account store on a
# real keyed database, the sign-on helpers, the sign-on of a program the suite starts and of a
# web system on a local server, the login-step automation over a fake window tree, the windows.
add_executable(signon_probe ${CMAKE_CURRENT_LIST_DIR}/fixtures/signon_probe.cpp)
kv_apply_common(signon_probe)
set_target_properties(signon_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
add_library(signon_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/signon_plugin.cpp)
kv_apply_common(signon_plugin)
set_target_properties(signon_plugin PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin
                                               PREFIX "" SUFFIX ".so")

kv_add_test(external_systems_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/account_store_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/login_helpers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/signon_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/logon_steps_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/search_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/manager_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/desktop_libraries_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ExternalFixtures.cpp
  DEPS external PkgConfig::SQLCIPHER)
add_dependencies(external_systems_test signon_probe signon_plugin KVModules KVPortalnew
  KVCryptManage)
target_compile_definitions(external_systems_test PRIVATE
  SIGNON_PROBE="$<TARGET_FILE:signon_probe>" SIGNON_PLUGIN="$<TARGET_FILE:signon_plugin>")

# The login steps on a real desktop: an X server and a D-Bus session of the test's own (the
# accessibility bus starts in it), and a Qt program with a login window to drive.
add_executable(login_window_probe ${CMAKE_CURRENT_LIST_DIR}/fixtures/login_window_probe.cpp)
kv_apply_common(login_window_probe)
target_link_libraries(login_window_probe PRIVATE Qt6::Widgets)
set_target_properties(login_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
add_executable(kv_logon_desktop_tests ${CMAKE_CURRENT_LIST_DIR}/logon_desktop_test.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/ExternalFixtures.cpp)
kv_apply_test_common(kv_logon_desktop_tests)
target_link_libraries(kv_logon_desktop_tests PRIVATE kvtest_support external PkgConfig::SQLCIPHER)
set_target_properties(kv_logon_desktop_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                        ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(kv_logon_desktop_tests PRIVATE
  LOGIN_WINDOW_PROBE="$<TARGET_FILE:login_window_probe>")
add_dependencies(kv_logon_desktop_tests login_window_probe)
add_test(NAME logon_steps_desktop
         COMMAND ${KV_OWN_DISPLAY} 1024x768x24 dbus-run-session -- $<TARGET_FILE:kv_logon_desktop_tests>)
set_tests_properties(logon_steps_desktop PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb"
  LABELS external TIMEOUT 180)
# A guided tour over the icons of a real desktop: an X server, a window manager and a desktop
# icon view (PCManFM) of the test's own, in a D-Bus session of its own. Each test runs in a
# session of its own: the icon view does not start a second time in one session.
add_executable(kv_desktop_icons_tests ${CMAKE_CURRENT_LIST_DIR}/desktop_icons_test.cpp)
kv_apply_test_common(kv_desktop_icons_tests)
target_link_libraries(kv_desktop_icons_tests PRIVATE kvtest_support external)
set_target_properties(kv_desktop_icons_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                        ${CMAKE_BINARY_DIR}/tests/bin)
foreach(desktop_test ATourOnTheDesktopPointsAtTheIconUnderAllWindowsAndTellsWhenItIsGone
                     AStepWhoseIconTheDesktopDoesNotShowFailsAndSaysSo)
  add_test(NAME Desktop.${desktop_test}
           COMMAND ${KV_OWN_DISPLAY} 1024x768x24 dbus-run-session --
                   $<TARGET_FILE:kv_desktop_icons_tests> --gtest_filter=Desktop.${desktop_test})
  set_tests_properties(Desktop.${desktop_test} PROPERTIES
    ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb"
    LABELS external TIMEOUT 180)
endforeach()
