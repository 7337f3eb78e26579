# The company windows and the monthly confirmations: company information, contact record,
# tax officer, tax agency and mobile number.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CmdCompanyInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyInfoInner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ContactConfirm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PhoneVerify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_TaxAgencyForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_TaxOfficerForm.cpp
)
