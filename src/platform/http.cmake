target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVHttpClient.cpp)
# Headers only: the libraries are linked into the runtime, which carries these objects.
target_link_libraries(platform PRIVATE PkgConfig::LIBCURL OpenSSL::SSL)
