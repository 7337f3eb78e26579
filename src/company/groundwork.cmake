# The account service and its outside libraries' interface, the environment plug-in client,
# and the helpers and settings files the login and company code share.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CommonSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CommonUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVEnvPluginClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KvAccountInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_TaxOfficeCodes.cpp
)
# The XML reader of the installation's GBK files.
target_link_libraries(company PUBLIC startup)
