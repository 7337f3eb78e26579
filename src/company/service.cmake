# The company service object, the company data synchronisation and the registration of
# taxpayers on the portable tax device.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyDataSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyMgrService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DeviceTaxpayerReg.cpp
)
