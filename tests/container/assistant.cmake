# The desktop assistant against its stand-in library.
kv_add_test(assistant_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assistant_test.cpp
  DEPS container)
target_compile_definitions(assistant_test PRIVATE
  KV_QUENZOR_AGENT_LIBRARY="$<TARGET_FILE:QuenzorAgent>")
add_dependencies(assistant_test QuenzorAgent)
