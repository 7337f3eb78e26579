# The login flow behind the modules library's login exports: the login window seam, the
# password rule and forced change, the unused-function report.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginWindowSeam.cpp
)
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AccountInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginModes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PasswordChange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_RegisteredUnit.cpp
)
target_sources(login PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_UnusedFuncReport.cpp)
