# The per-edition installation with the portal database and the account library.
target_sources(kvtest_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVEditionInstallation.cpp)
target_link_libraries(kvtest_support PUBLIC company login)
add_dependencies(kvtest_support KvAccount KVEnvPluginClient KVAccountSync)
