# Deployment of sub-applications on demand: the app URL list, the downloader, the app centre's
# package details and the package runs; the desktop assistant's binding and help groups.
target_sources(container PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_AppUrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_ISDownloadHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_AppCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_Deployment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_StrParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deploy/f_QuenzorAgent.cpp
)
# The app centre's answers.
target_sources(container_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/deploy/f_AppCenterResponse.cpp)
