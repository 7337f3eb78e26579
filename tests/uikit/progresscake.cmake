# The form-only progress pie of the modules library and the data manager tool.
kv_add_test(uikit_progresscake_form_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/progresscake_form_test.cpp DEPS uikit)
