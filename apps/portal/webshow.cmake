# The portal's web show exports, which load the browser library the first time a page opens,
# and its browser plug-in factory.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_webshow.cpp)
add_dependencies(KVPortalnew KVWebBrowser)
