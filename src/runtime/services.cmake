target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVClock.cpp ${CMAKE_CURRENT_LIST_DIR}/KVServices.cpp)
