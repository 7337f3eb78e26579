# All-or-nothing replacement of live files with a journal that the next start finishes or
# undoes, and the records of work folders, for the restores of the data manager tool.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVStagedReplace.cpp)
