# The login window with its skin, the forced password-change dialog, the own-password window.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginAccounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormLocal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormOnline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KeyboardLocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorModifyPwd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ModifyPwdDialog.cpp
)
target_link_libraries(login PUBLIC uikit)
# The lock keys' state comes from the X server.
target_link_libraries(login PRIVATE xcb)
