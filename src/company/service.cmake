# The company service object, the company data synchronisation, the portable tax device and the
# registration of taxpayers on it.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyDataSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyMgrService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DeviceTaxpayerReg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PortableDevice.cpp
)
