# Choosing the company at login and on a switch: the login-time loading and check, the selection
# exports' bodies, the selection, management and agency switch windows and the sub-applications'
# extra list columns.
target_sources(company PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AgencySwitchDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyListColumns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyListLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyLoginServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyMgrForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoadCompany.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoadInitProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SelectCompany.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SelectCompanyDlg.cpp
)
target_link_libraries(company PUBLIC uikit ${CMAKE_DL_LIBS})
