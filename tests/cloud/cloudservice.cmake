# Tests of the service side of the cloud backup: the cloud storage client and the company's
# cloud connection against the stand-in library (real dlopen, a real store folder), two
# installations sharing that store through their file version managers, the portal's exports
# found with dlsym, and the switch that decides whether cloud backup may be used.
kv_add_test(cloud_service_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloudStoreFixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/storage_client_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backup_service_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/two_machines_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cloud_exports_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/enable_switch_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/workflow_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/account_operations_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/runs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run_windows_test.cpp
          ${CMAKE_SOURCE_DIR}/apps/portal/exports_cloud.cpp
  DEPS cloud)
target_compile_definitions(cloud_service_test
  PRIVATE KV_QUENZOR_CLOUD="$<TARGET_FILE:QuenzorCloud>"
          KV_CLOUD_STUB="$<TARGET_FILE:KVCloudDataStub>")
# The switch's export is called in the built modules library.
add_dependencies(kv_cloud_tests QuenzorCloud KVModules)
# The portal's exports are looked up in the test program as modules look them up in the portal.
set_target_properties(kv_cloud_tests PROPERTIES ENABLE_EXPORTS ON)
