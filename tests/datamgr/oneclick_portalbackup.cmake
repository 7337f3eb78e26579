# The portal's data backup through the built tool, on the one-click installation.
target_sources(datamgr_oneclick_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/portal_backup_test.cpp)
