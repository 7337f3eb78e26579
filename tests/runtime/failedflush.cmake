kv_add_test(failed_flush_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/failed_flush_test.cpp)
target_link_libraries(failed_flush_test PRIVATE PkgConfig::SQLCIPHER)
# Makes every flush below a named folder fail, as on a disk that cannot write.
add_library(failing_flush MODULE ${CMAKE_CURRENT_LIST_DIR}/failing_flush.cpp)
kv_apply_common(failing_flush)
target_link_libraries(failing_flush PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(failing_flush PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_definitions(failed_flush_test PRIVATE
  KV_FAILING_FLUSH="$<TARGET_FILE:failing_flush>")
add_dependencies(failed_flush_test failing_flush)
