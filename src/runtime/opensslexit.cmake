# OpenSSL's memory left to the end of the process, not freed by its exit handler.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVOpenSslExit.cpp)
target_link_libraries(runtime PRIVATE OpenSSL::Crypto)
