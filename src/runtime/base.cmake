target_sources(runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVInstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVSubApps.cpp
)
