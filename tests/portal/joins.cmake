# The window's joins made by the portal: the certificate clean-up started with the background
# work.
kv_add_test(portal_joins_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_joins_test.cpp DEPS portal)
