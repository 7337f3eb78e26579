# Exports of the company selection: the start-up step and company check, the selection and
# switch dialogs, making a company current, the write-backs and the company windows.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_companyselect.cpp)
target_link_libraries(KVModules PRIVATE company login views)
