# The module log, the message-history window and its parameter texts.
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ModuleLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HistoryMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FrmHistoryMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_HistoryMessageGrid.cpp
)
target_link_libraries(views PRIVATE ${CMAKE_DL_LIBS})
