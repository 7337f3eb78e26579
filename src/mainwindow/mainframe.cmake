# The main window: its form and layout, the banners and their registry, the navigation
# dispatch, the menu model and the left-menu presenter, and the drawn menu bars as the
# accessibility tools see them.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AppMenuModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BaseAppBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BrowserPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppStandardBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVNavigatorDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFramePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_InputHold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ScrollingPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HelpPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppMenuBarPresenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PortalApplication.cpp
)
target_link_libraries(mainwindow PUBLIC uikit startup)
