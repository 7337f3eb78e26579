# Tests of the cloud settings page, the validation window's account pages and the agreement
# window (a local page and one from a server on 127.0.0.1).
kv_add_test(cloud_setup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/validate_pages_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/setup_page_test.cpp
  DEPS cloud)
