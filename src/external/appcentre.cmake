# The app centre: the product list of a company, the download with resume and the window that
# offers the products and installs them.
target_sources(external PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdSoftMgnt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BusinessImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DownFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KvSetupRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_Yyzx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundImage.cpp
)
target_link_libraries(external PUBLIC container)
