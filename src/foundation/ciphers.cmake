# The suite's ciphers and encrypted files: DES by hand, the rest over OpenSSL's libcrypto.
target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AES.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Blowfish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CipherSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_Des.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_RegCrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_VundDESCryptFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uTBase64.cpp
)
target_link_libraries(foundation PUBLIC OpenSSL::Crypto)
