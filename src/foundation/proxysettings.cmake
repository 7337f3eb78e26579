# The stored proxy-settings forms that every program of the suite reads and writes.
target_sources(foundation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVProxySettings.cpp)
