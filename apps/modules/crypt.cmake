# Exports of the cipher family.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_crypt.cpp)
