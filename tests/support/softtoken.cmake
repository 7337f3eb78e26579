# The SoftHSM token of the CA tests.
target_sources(kvtest_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SoftToken.cpp)
