target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVHttpClient.cpp)
# Headers only: the runtime, which carries these objects, opens libcurl (and with it the TLS
# library libcurl links) when the first exchange is made.
target_link_libraries(platform PRIVATE PkgConfig::LIBCURL OpenSSL::SSL)
