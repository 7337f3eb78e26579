# The main window's exports for the modules library.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_mainframe.cpp)
