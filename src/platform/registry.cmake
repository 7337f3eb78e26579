# The registry stand-in.
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVRegistry.cpp)
