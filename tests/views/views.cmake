# The e-tax view files, their loader and view models, and the view exports of the modules
# library bound by name.
kv_add_test(view_loader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_loader_test.cpp DEPS views)
kv_add_test(view_models_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_models_test.cpp DEPS views)
