# The e-tax view files, their loader and view models, and the view exports of the modules
# library bound by name.
kv_add_test(view_loader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_loader_test.cpp DEPS views)
kv_add_test(view_models_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_models_test.cpp DEPS views)
kv_add_test(view_exports_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_exports_test.cpp
  DEPS mainwindow)
target_link_libraries(view_exports_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(view_exports_test KVModules)
