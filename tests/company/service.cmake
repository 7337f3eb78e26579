# Tests of the company service, the company data synchronisation and the portable device.
kv_add_test(company_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_test.cpp DEPS company)
kv_add_test(company_sync_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_test.cpp DEPS company)
kv_add_test(company_device_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp DEPS company)
add_dependencies(kv_company_tests WNBAppSafeguard WNBVund)
