# Exports of the new-company guide.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_guide.cpp)
target_link_libraries(KVModules PRIVATE company)
