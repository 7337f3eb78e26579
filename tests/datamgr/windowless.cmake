kv_add_test(datamgr_windowless_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowless_test.cpp ${CMAKE_CURRENT_LIST_DIR}/windowless_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backup_archive_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zip_records_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER)
target_link_libraries(datamgr_windowless_test PRIVATE PkgConfig::LIBZIP)
# The tests run the built tool and load the IO-control library.
add_dependencies(kv_datamgr_tests KVDataMgrTools ZEDIZoz)
