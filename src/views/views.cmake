# The e-tax view files: entities, loader, view models, wrappers and the start-up process list.
target_sources(views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_KVViewModels.cpp
)
target_link_libraries(views PUBLIC mainwindow Qt6::Xml)
