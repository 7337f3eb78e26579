# Roles, permits, function filters, the operator store and the privilege manager with its session.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AppFunctionFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DepartmentMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PrivilegeMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PrivilegeModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_RoleWordBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SubAppFunctionRegistry.cpp
)
# The account service, the shared settings and helpers.
target_link_libraries(login PUBLIC company)
