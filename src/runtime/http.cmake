# The HTTP client of the platform layer lives in the runtime.
target_link_libraries(runtime PRIVATE PkgConfig::LIBCURL OpenSSL::SSL)
