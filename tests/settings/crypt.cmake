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
# A crypt type's own configuration panel, loaded by the security settings window from its
# build location, and its own library for its certificate exchanges.
add_library(custom_crypt_panel MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/custom_crypt_panel.cpp)
add_library(custom_crypt_library MODULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/custom_crypt_library.cpp)
foreach(fixture custom_crypt_panel custom_crypt_library)
  target_include_directories(${fixture} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(${fixture} PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
  add_dependencies(kv_settings_tests ${fixture})
endforeach()
target_link_libraries(custom_crypt_panel PRIVATE Qt6::Widgets)
target_link_libraries(custom_crypt_library PRIVATE Qt6::Core)
