# The main window of the default installation.
kv_add_test(default_mainwindow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/default_mainwindow_test.cpp
  DEPS portal)
# The desktop assistant and the deployment on the main window, with the assistant's stand-in.
kv_add_test(assistant_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/assistant_join_test.cpp
  DEPS portal)
target_compile_definitions(assistant_join_test PRIVATE
  KV_QUENZOR_AGENT_LIBRARY="$<TARGET_FILE:QuenzorAgent>")
add_dependencies(assistant_join_test QuenzorAgent WNBAppSafeguard)
# The cloud backup workflow on the main window.
kv_add_test(cloud_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cloud_join_test.cpp DEPS portal)
