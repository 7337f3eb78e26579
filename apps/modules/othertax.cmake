# Export of the other-tax page.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_othertax.cpp)
target_link_libraries(KVModules PRIVATE modulepages)
