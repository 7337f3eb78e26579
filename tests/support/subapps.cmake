# Writers of encrypted sub-application description, function and menu files.
target_sources(kvtest_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SubAppFiles.cpp)
