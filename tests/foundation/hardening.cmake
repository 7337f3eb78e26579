# Plain text written from secret files: created afresh, for the user alone, through one descriptor.
kv_add_test(plain_target_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plain_target_test.cpp)
# The registry cipher tests make values of the older enciphered form themselves.
target_link_libraries(regcrypt_test PRIVATE OpenSSL::Crypto)
