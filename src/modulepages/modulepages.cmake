# Module pages and help of the modules library: feedback and online help, the About box with its
# upgrade check and help files, and the welcome page.
target_sources(modulepages PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_HelpOnline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HelpFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HelpPageWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVAbout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FrameView.cpp
)
target_link_libraries(modulepages PUBLIC uikit company settings startup foundation)
# The machine's network interfaces, which the online help reports.
target_link_libraries(modulepages PRIVATE Qt6::Network)
