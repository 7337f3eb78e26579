# Named process-wide slots for parts one module installs and another uses.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVSeams.cpp)
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVStartedBrowsers.cpp)
