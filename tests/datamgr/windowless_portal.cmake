# The portal's automatic backup at close and its restore by the built tool.
target_sources(datamgr_windowless_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/portal_restore_test.cpp)
