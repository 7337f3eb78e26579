# The message centre of the operator's notices and to-do messages.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVMessageCenter.cpp)
