# The main window, its banners, the navigation dispatcher, the menu model and the left menu.
# The test program exports the banner registry as the portal does, so the banner units find it
# with dlsym.
kv_add_test(mainframe_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframe_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/navigation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menupresenter_test.cpp
          ${CMAKE_SOURCE_DIR}/apps/portal/exports_banner.cpp
  DEPS mainwindow views container)
set_target_properties(kv_mainwindow_tests PROPERTIES ENABLE_EXPORTS ON)
