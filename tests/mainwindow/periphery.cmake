# The main window's periphery: background work, the reminder pop-up, the exports for modules
# (found with dlsym in the test program, which exports them as the portal does), the banner
# variants, locate requests with real browser processes, the upgrade prompt and the desktop
# assistant bridge.
kv_add_test(periphery_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/background_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/popup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/exports_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/banners_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/locate_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/upgrade_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/agent_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/device_window_test.cpp
          ${CMAKE_SOURCE_DIR}/apps/portal/exports_periphery.cpp
  DEPS mainwindow views container)
# The device panel's tests load the device library stand-in.
add_dependencies(kv_mainwindow_tests WNBAppSafeguard)
