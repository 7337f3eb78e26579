# Library binding, query wrapper, threads, file utilities and hash tables.
target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_BaseDll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PrivilegeInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SimAdoQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AsyncCallsHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HashTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools_vund.cpp
)
target_link_libraries(foundation PUBLIC Qt6::Xml ${CMAKE_DL_LIBS})
# Version texts: their normal form and order.
target_sources(foundation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_VersionText.cpp)
