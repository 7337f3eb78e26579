# Online login: the providers, their factory, the hash and HMAC routines, the CA key over
# PKCS#11.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginProviders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginRsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginRealName.cpp
)
target_link_libraries(login PUBLIC foundation OpenSSL::Crypto)
