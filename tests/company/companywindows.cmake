# Tests of the company windows and the monthly confirmations.
kv_add_test(companywin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/companywin_test.cpp DEPS company)
kv_add_test(contact_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contact_test.cpp DEPS company)
kv_add_test(phoneverify_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/phoneverify_test.cpp DEPS company)
# The contact record travels through the task library stand-in.
add_dependencies(kv_company_tests KVtask)
kv_add_test(companywin_people_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/companywin_people_test.cpp DEPS company)
kv_add_test(company_info_dlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_info_dlg_test.cpp DEPS company)
