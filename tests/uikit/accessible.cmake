# What assistive tools learn of the drawn controls (menu bar, list menu, image buttons).
kv_add_test(uikit_accessible_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/accessible_test.cpp DEPS uikit)
