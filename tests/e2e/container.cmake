# The portal program on real installation trees reaches its application container.
kv_add_test(portal_container_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_container_test.cpp)
add_dependencies(portal_container_test KVPortalnew)
