# The separate browser program's panel, the tab browser, the pop-up browser and the bulletin
# window, in the embedded browser's library.
target_sources(container_browser PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_CefWebBrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_Browse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_PopupBrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_Bulletin.cpp
)
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
target_link_libraries(container_browser PUBLIC Qt6::Network)
