# Exports of the external systems: sign-on, outside programs and the catalogue window.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_external.cpp)
target_link_libraries(KVModules PRIVATE external)
