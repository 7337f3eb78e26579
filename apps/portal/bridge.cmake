target_sources(KVPortalnew PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PortalAppWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports_bridge.cpp
)
target_link_libraries(KVPortalnew PRIVATE startup)
