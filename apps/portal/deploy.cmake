# The deployment's export.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_deploy.cpp)
