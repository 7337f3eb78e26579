# Exports of the company family.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_company.cpp)
target_link_libraries(KVModules PRIVATE company)
