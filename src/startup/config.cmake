target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConfigFileCipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TAppFrameWork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TDBCChangeService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TXMLDBCONFIGType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_NewDifference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_VundVer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_pubfuncs.cpp
)
target_link_libraries(startup PUBLIC Qt6::Xml)
