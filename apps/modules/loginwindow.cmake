# Exports of the own-password window.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_loginwindow.cpp)
target_link_libraries(KVModules PRIVATE login)
