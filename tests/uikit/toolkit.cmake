# Tests of the margin-aware controls, the drawn scroll bar, the panels and the grid decorators.
kv_add_test(uikit_doohckey_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/doohckey_test.cpp DEPS uikit)
kv_add_test(uikit_sclbar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sclbar_test.cpp DEPS uikit)
kv_add_test(uikit_panelex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/panelex_test.cpp DEPS uikit)
kv_add_test(uikit_scrollpanel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scrollpanel_test.cpp DEPS uikit)
