# Encrypted view files for the tests of the e-tax views.
target_sources(kvtest_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ViewFiles.cpp)
