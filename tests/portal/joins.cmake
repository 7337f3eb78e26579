# The window's joins made by the portal: the user data folder on and off the portable device and
# the certificate clean-up started with the background work; the tabs, the browser panel and the
# channels of the window.
# The test program exports the banner registry as the portal does, so the banner units find it
# with dlsym.
kv_add_test(portal_joins_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_joins_test.cpp
            ${CMAKE_SOURCE_DIR}/apps/portal/exports_banner.cpp DEPS portal)
set_target_properties(kv_portal_tests PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(portal_joins_test PRIVATE
  KV_TEST_SUBAPPS_DIR="${CMAKE_BINARY_DIR}/tests/subapps")
add_dependencies(portal_joins_test WNBAppSafeguard)
