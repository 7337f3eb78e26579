# Online login: the providers, their factory, the hash and HMAC routines, the CA key over
# PKCS#11, and the reading of the server's answers.
target_sources(login PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CAKeyDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CALogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LoginHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginProviders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginRsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OnlineLoginRealName.cpp
)
target_link_libraries(login PUBLIC foundation OpenSSL::Crypto)
# The login server's answers.
target_sources(login_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_OnlineAnswer.cpp)
# PKCS #11 declarations only: the module itself is loaded at run time from the configured path.
pkg_check_modules(P11KIT REQUIRED p11-kit-1)
target_include_directories(login PRIVATE ${P11KIT_INCLUDE_DIRS})
target_link_libraries(login PUBLIC ${CMAKE_DL_LIBS})
# The machine's addresses, which the certificate login reports.
target_link_libraries(login PRIVATE Qt6::Network)
