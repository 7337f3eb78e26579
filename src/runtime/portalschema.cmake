# The tables of the portal database shared by the login, operator and company code.
target_sources(runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVPortalSchema.cpp)
