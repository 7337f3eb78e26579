# The company information dialog that other modules open by company id, and the industry list
# and the taxpayer-id box the company windows share.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyInfoDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyInfoShared.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_TaxpayerIdEdit.cpp
)
