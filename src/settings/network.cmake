# Communication files, proxy settings, the parameter-centre channels, the update service client
# with the upgrade checks, and the service addresses by network type.
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CommuniConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_InvoiceNotice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_NetConfignew.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ParamCenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ParamChannels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ProxyConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ServiceUrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_UpdateServiceClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_UpgradeCheck.cpp
)
target_link_libraries(settings PUBLIC container Qt6::Xml)
