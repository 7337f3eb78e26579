# The local HTTP(S) server and proxy every HTTP test uses.
target_sources(kvtest_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LocalHttpServer.cpp)
target_link_libraries(kvtest_support PUBLIC OpenSSL::SSL)
target_include_directories(kvtest_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
