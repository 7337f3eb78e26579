# The HTTP client of the platform layer lives in the runtime. It opens libcurl when the first
# exchange is made (a start links no libcurl, nor the TLS library libcurl brings), so only the
# headers come from the packages.
target_link_libraries(runtime PRIVATE ${CMAKE_DL_LIBS})
