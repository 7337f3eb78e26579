# The main window's exports for modules: tour, online help, channel badge and button icons.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_periphery.cpp)
# The guided tour finds desktop icons on the accessibility bus through the desktop's windows.
target_link_libraries(KVPortalnew PRIVATE external)
