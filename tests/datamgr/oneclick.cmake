kv_add_test(datamgr_oneclick_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oneclick_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/oneclick_engine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/oneclick_parts_test.cpp ${CMAKE_CURRENT_LIST_DIR}/oneclick_windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/oneclick_instance_test.cpp ${CMAKE_CURRENT_LIST_DIR}/device_pack_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER PkgConfig::LIBZIP ZLIB::ZLIB)
