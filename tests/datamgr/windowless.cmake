kv_add_test(datamgr_windowless_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowless_test.cpp ${CMAKE_CURRENT_LIST_DIR}/windowless_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backup_archive_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zip_records_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER)
target_link_libraries(datamgr_windowless_test PRIVATE PkgConfig::LIBZIP)
# The tests run the built tool and load the IO-control library.
add_dependencies(kv_datamgr_tests KVDataMgrTools ZEDIZoz)
# Makes a thread of the tool still freeing its OpenSSL state as the tool exits a named failure.
add_library(slow_crypto_thread_end MODULE ${CMAKE_CURRENT_LIST_DIR}/slow_crypto_thread_end.cpp)
kv_apply_common(slow_crypto_thread_end)
target_link_libraries(slow_crypto_thread_end PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(slow_crypto_thread_end PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                                                        ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(datamgr_windowless_test PRIVATE
  KV_SLOW_CRYPTO_THREAD_END="$<TARGET_FILE:slow_crypto_thread_end>")
add_dependencies(datamgr_windowless_test slow_crypto_thread_end)
