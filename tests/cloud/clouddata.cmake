# Tests of the data side of the cloud backup: packs, scramblers, the cloud data manager with its
# version tables, and export and restore runs on real keyed databases and zip archives.
kv_add_test(cloud_data_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CloudFixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pack_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data_manager_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/export_restore_test.cpp
  DEPS cloud)
# The stand-in of a sub-application's data library, loaded by the tests with dlopen.
add_library(KVCloudDataStub MODULE ${CMAKE_CURRENT_LIST_DIR}/CloudDataStub.cpp)
kv_apply_common(KVCloudDataStub)
target_compile_definitions(cloud_data_test PRIVATE KV_CLOUD_STUB="$<TARGET_FILE:KVCloudDataStub>")
add_dependencies(kv_cloud_tests KVCloudDataStub)
