# The login window with its skin, and the own-password window.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFormOnline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OperatorModifyPwd.cpp
)
target_link_libraries(login PUBLIC uikit)
