# Exports of the app centre: the product list and the app-centre window.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_appcentre.cpp)
target_link_libraries(KVModules PRIVATE external)
