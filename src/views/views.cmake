# The e-tax view files: entities, loader, view models, wrappers and the start-up process list.
target_sources(views_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_PolymerEntity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_XMLLoader.cpp
)
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_KVViewModels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVChildViews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVViewWrappers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SysProcess.cpp
)
target_link_libraries(views PUBLIC mainwindow Qt6::Xml)
