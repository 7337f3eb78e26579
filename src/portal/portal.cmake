# The portal's start-up chain, the company-context handlers and the main window joined to the
# start-up and the application container: the one place where start-up, main window and
# container meet, so it lies above all three.
target_sources(portal PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_InitFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DesktopAssistantJoin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CloudBackupJoin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PostLoginJoin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SimpleMenuMaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PortalComposition.cpp
)
target_link_libraries(portal PUBLIC container mainwindow startup company cloud)
