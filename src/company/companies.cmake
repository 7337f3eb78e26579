# The company data manager and the current company, company lists, writers and operations, the
# bodies of the company exports, the agency managers and the taxpayer-id change tool's runner.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AgencyMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyDb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyExports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyListMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyRecords.cpp
)
