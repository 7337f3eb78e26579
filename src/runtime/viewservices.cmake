# The module loader and the outside-program records behind the e-tax views.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVViewServices.cpp)
target_link_libraries(runtime PRIVATE ${CMAKE_DL_LIBS})
