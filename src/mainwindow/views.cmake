# The view-model interfaces shared with the modules library and the binding of the e-tax view
# exports.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_KVViewModelIntf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVPolymer.cpp
)
target_link_libraries(mainwindow PRIVATE ${CMAKE_DL_LIBS})
