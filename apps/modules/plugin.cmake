# The browser plug-in factory.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_plugin.cpp)
