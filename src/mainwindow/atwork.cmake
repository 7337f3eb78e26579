# The main window at work: its command interface (the tables in mainwindow_base), function tabs
# and module forms, the system menu and menu commands, the post-login start and the shutdown.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FuncTabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SystemMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PostLoginStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PortalShutdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameExports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameAtWork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ChannelOverflow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuVisibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BulletinSeam.cpp
)
target_sources(mainwindow_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameCommandTable.cpp)
