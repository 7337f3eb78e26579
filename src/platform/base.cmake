target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVMessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVOwnProcesses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ProcessUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVWindowServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageRouter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TickCount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowWire.cpp
)
