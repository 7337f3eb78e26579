# The portal's web show exports and its browser plug-in factory.
target_link_libraries(KVPortalnew PRIVATE container_browser)
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_webshow.cpp)
