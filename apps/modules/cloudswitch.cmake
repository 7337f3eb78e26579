# Export of the cloud-backup switch.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_cloudswitch.cpp)
target_link_libraries(KVModules PRIVATE cloud)
