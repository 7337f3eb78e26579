# Cloud backup, service side: the client of the cloud storage library, the company's cloud
# connection, the file version manager, the interface objects for modules and the switch that
# decides whether cloud backup may be used.
target_sources(cloud PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QuenzorCloudCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuenzorCloud.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuenzorCloudBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileVerMgnt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudConnections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudEnableSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudInfObj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudDataAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfSubset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudSvrConfigDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudPeriods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudRuns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudRunWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudValidateDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalCloudWorkflow.cpp
)
target_link_libraries(cloud PUBLIC startup PRIVATE OpenSSL::Crypto)
# The store's answers the portal reads itself.
target_sources(cloud_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CloudAnswers.cpp)
target_sources(cloud PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CloudDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudSetupPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudUsageEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CloudAgreementDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortalCloudSetup.cpp
)
# The agreement page is shown through the container's web-show seam.
target_link_libraries(cloud PRIVATE container)
