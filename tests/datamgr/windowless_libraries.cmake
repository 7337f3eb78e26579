# The built tool's windowless runs, from a copy of the built installation, without a display
# (the installation fixture comes with the windowless tests of the same program).
kv_add_test(datamgr_windowless_libraries_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windowless_libraries_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER)
