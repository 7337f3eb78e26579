# What assistive tools learn of the drawn controls (menu bar, list menu, image buttons).
kv_add_test(uikit_accessible_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/accessible_test.cpp DEPS uikit)
# What assistive tools are told when the drawn menus change: on an X server of the test's own,
# in a D-Bus session of its own whose accessibility bus is started first, so that Qt learns a
# tool listens (the variable stands for the screen reader that would say so).
add_executable(kv_uikit_accessible_bus_tests ${CMAKE_CURRENT_LIST_DIR}/accessible_events_test.cpp)
kv_apply_test_common(kv_uikit_accessible_bus_tests)
target_link_libraries(kv_uikit_accessible_bus_tests PRIVATE kvtest_support uikit)
set_target_properties(kv_uikit_accessible_bus_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                               ${CMAKE_BINARY_DIR}/tests/bin)
add_test(NAME AccessibleEvents.ToldOnTheAccessibilityBus
  COMMAND ${KV_OWN_DISPLAY} 1024x768x24 dbus-run-session -- sh -c
          "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.StartServiceByName string:org.a11y.Bus uint32:0 >/dev/null && exec \"$0\""
          $<TARGET_FILE:kv_uikit_accessible_bus_tests>)
set_tests_properties(AccessibleEvents.ToldOnTheAccessibilityBus PROPERTIES
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=xcb;QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
  LABELS uikit TIMEOUT 120)
