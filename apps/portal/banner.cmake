# The exports of the banner registry and the navigation dispatcher.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_banner.cpp)
