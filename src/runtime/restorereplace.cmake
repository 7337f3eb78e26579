# The one step of every restore: databases opened, checked and keyed anew on their staged
# copies, then laid with their files through the staged replace.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVRestoreReplace.cpp)
