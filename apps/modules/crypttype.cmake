# Exports of the encryption types, the certificate exchange, the security settings window and
# the CA check.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_crypttype.cpp)
target_link_libraries(KVModules PRIVATE settings)
