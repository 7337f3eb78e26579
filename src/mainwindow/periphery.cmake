# The main window's background work, reminder pop-up, exports for modules, banner variants,
# locate requests and device panel, upgrade prompt and the desktop assistant bridge.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameBackground.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_UpgradePrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LocateRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FunNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AgentBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PortalModuleExports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FrmMessagePopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_QYJSAppBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFramePeriphery.cpp
)
# The portable device on the main window and the web pages modules ask it to show.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DevicePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_WebPageRequests.cpp
)
# The version order of the company units.
target_link_libraries(mainwindow PUBLIC company)
