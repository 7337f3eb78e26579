target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DataVO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GlobalDefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaxpayerId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AllCores.cpp
)
