# Tests of the current company, company lists, writers, operations, exports and agency managers.
kv_add_test(company_current_company_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/current_company_test.cpp DEPS company)
kv_add_test(company_lists_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_lists_test.cpp DEPS company)
kv_add_test(company_writers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_writers_test.cpp DEPS company)
kv_add_test(company_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_exports_test.cpp DEPS company)
kv_add_test(company_agency_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agency_test.cpp DEPS company)
# The taxpayer id change test starts the installation's own tool.
add_dependencies(kv_company_tests KVNsrsbhChange)
