# The separate browser program behind the portal's browser controls.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_separatebrowser.cpp)
