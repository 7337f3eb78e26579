# The automatic backup chosen for a restore and the real close of the portal's window, with the
# real data manager tool that the close starts on a copy of the built installation.
kv_add_test(restore_close_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/restore_close_test.cpp
            ${CMAKE_SOURCE_DIR}/tests/datamgr/restore_safety_support.cpp DEPS portal datamgr)
add_dependencies(restore_close_test KVDataMgrTools KVPortalnew ZEDIZoz kv_default_tree)
