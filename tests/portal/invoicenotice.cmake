# The invoice-notice message of the built modules library at the main window.
kv_add_test(invoice_notice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/invoice_notice_test.cpp
  DEPS portal)
add_dependencies(invoice_notice_test KVModules)
