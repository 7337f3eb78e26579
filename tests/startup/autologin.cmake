# The peer process of the automatic-login, background-job and upkeep tests.
add_executable(autologin_peer ${CMAKE_CURRENT_LIST_DIR}/autologin_peer.cpp)
kv_apply_common(autologin_peer)
target_link_libraries(autologin_peer PRIVATE startup)
set_target_properties(autologin_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

foreach(test autologin_test background_jobs_test exit_upkeep_test clear_ca_test usage_records_test)
  kv_add_test(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp DEPS startup)
  add_dependencies(${test} autologin_peer KVEmergency autorun)
  target_compile_definitions(${test} PRIVATE AUTOLOGIN_PEER="$<TARGET_FILE:autologin_peer>")
endforeach()
