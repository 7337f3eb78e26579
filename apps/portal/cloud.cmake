# The cloud interfaces and the upload for modules, and the cloud storage library they use.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_cloud.cpp)
target_link_libraries(KVPortalnew PRIVATE cloud)
add_dependencies(KVPortalnew QuenzorCloud)
