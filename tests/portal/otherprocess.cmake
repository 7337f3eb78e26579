# The daemon beside the portals joined to the main window and the start-up.
kv_add_test(other_process_join_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/other_process_join_test.cpp
            DEPS portal views)
