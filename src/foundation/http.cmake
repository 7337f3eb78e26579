target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_HttpTestThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HttpProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SecurityMgrDll.cpp
)
