# The second process of the shared-memory tests.
add_executable(shm_peer ${CMAKE_CURRENT_LIST_DIR}/shm_peer.cpp)
kv_apply_common(shm_peer)
target_link_libraries(shm_peer PRIVATE startup)
set_target_properties(shm_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

kv_add_test(sharememstream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharememstream_test.cpp
  DEPS startup)
add_dependencies(sharememstream_test shm_peer)
target_compile_definitions(sharememstream_test PRIVATE SHM_PEER="$<TARGET_FILE:shm_peer>")
kv_add_test(fileutils_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileutils_test.cpp DEPS startup)
kv_add_test(quenzor_utils_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/utils_test.cpp DEPS startup)
kv_add_test(start_ahead_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_ahead_test.cpp DEPS startup)
