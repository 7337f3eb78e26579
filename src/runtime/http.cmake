# The HTTP client of the platform layer lives in the runtime. It opens libcurl when the first
# exchange is made (a start links no libcurl), so only the headers come from the package.
target_link_libraries(runtime PRIVATE OpenSSL::SSL ${CMAKE_DL_LIBS})
