# Database connections of the sub-applications, KV_PARAMS, user configuration of a
# sub-application, free space and folder names for the settings code of the modules library.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVSharedServices.cpp)
