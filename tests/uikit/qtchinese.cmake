# Qt's own texts in Chinese.
kv_add_test(uikit_qtchinese_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/qtchinese_test.cpp DEPS uikit)
