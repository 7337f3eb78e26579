# The new-company guide and the company information page on the default installation.
kv_add_test(default_company_pages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_company_pages_test.cpp DEPS portal company)
