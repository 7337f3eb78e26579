# The log viewer over the portal database's operation log.
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_LogMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LogMgrForm.cpp
)
target_link_libraries(views PUBLIC uikit)
