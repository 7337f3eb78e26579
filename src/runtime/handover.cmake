# Single-use operator hand-over between portal processes.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVHandOver.cpp)
