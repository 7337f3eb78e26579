# The crypt-manage library binding, the encryption types, the certificate exchange with the tax
# bureau, the security settings window and the CA check.
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CryptManageDll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CryptType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CertExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AutoCASet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CADialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CACheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_caConfig.cpp
)
target_link_libraries(settings PUBLIC company login)
