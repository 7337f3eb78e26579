# Tests of the app centre: the download with resume against a local server, the product list
# on the real portal database and through the modules library, the window and its installs.
kv_add_test(appcentre_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appcentre_test.cpp
  DEPS external PkgConfig::SQLCIPHER PkgConfig::LIBZIP)
add_dependencies(appcentre_test KVModules KvSetup)
