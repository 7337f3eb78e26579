# OpenSSL's memory left to the end of the process, and its set-up begun ahead of first use.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVOpenSsl.cpp)
target_link_libraries(runtime PRIVATE OpenSSL::Crypto)
