# The progress ticker, the device's private area with its restore window, and the restore of
# the older configuration layout.
kv_add_test(datamgr_dmwin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dmwin_test.cpp
  DEPS datamgr PkgConfig::SQLCIPHER PkgConfig::LIBZIP)
add_dependencies(kv_datamgr_tests WNBAppSafeguard)
