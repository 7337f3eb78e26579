# Exports of the message history, the single-message box and the log viewer.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_messages.cpp)
target_link_libraries(KVModules PRIVATE views)
