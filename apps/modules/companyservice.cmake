# Export of the company service.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_companyservice.cpp)
target_link_libraries(KVModules PRIVATE company)
