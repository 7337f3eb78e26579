# Migration and conversion of the older portal generation's data.
kv_add_test(datamgr_oldgeneration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oldgeneration_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER)
# The tests make account stores with the account library built with the suite.
add_dependencies(kv_datamgr_tests KvAccount)
