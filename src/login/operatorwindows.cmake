# The operator windows: operator information, operator management with its add/edit, role and
# department dialogs, the privilege assignment window, and the operator rules they share.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorAuthority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorEditDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorInfoForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorMgrForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PrivilegeAssignForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_RoleDeptDlgs.cpp
)
