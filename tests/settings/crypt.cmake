# Tests of the crypt-manage binding, the encryption types, the certificate exchange, the CA
# check and the security settings window, against the crypt-manage and task library stand-ins,
# the built modules library and a SoftHSM token.
kv_add_test(settings_crypt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CryptFixtures.cpp
          ${CMAKE_CURRENT_LIST_DIR}/crypt_type_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cert_exchange_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/auto_ca_set_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ca_check_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/security_window_test.cpp
  DEPS settings)
add_dependencies(kv_settings_tests KVCryptManage)
