# Consistent copies of live keyed databases and the check of a copy, for the automatic backup
# of the modules library and the data manager tool.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVDatabaseCopy.cpp)
