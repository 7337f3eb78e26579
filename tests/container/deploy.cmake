# Deployment on demand against local HTTP(S) servers and a real installer process.
kv_add_test(deploy_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deploy_test.cpp
  DEPS container Qt6::Network)
add_dependencies(kv_container_tests WNBAppSafeguard)
