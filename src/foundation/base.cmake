target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DataVO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GlobalDefine.cpp
)
