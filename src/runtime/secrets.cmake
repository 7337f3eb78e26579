target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVSecrets.cpp)
target_link_libraries(runtime PRIVATE OpenSSL::Crypto)
