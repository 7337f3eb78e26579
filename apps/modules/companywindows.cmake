# Exports of the company windows and the monthly confirmations.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_companywindows.cpp)
target_link_libraries(KVModules PRIVATE company)
