# Exports of the e-tax views and the start-up process list.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_views.cpp)
target_link_libraries(KVModules PRIVATE views mainwindow)
