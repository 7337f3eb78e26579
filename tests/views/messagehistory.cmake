# The module log, parameter texts and the message-history window.
kv_add_test(messagehistory_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/messagehistory_test.cpp DEPS views)
