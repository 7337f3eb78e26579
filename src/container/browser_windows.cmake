# The separate browser program's panel, the tab browser and the pop-up browser, in the embedded
# browser's library; the bulletin window, which shows no page of its own, in the container.
target_sources(container_browser PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_CefWebBrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_Browse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_PopupBrowser.cpp
)
target_sources(container PRIVATE ${CMAKE_CURRENT_LIST_DIR}/browser/f_Bulletin.cpp)
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
target_link_libraries(container_browser PUBLIC Qt6::Network)
