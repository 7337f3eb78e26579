# Exports of the login flow: the login and logout, the operator in the user bag, the privilege
# filter, the new-company guide test, the password check and the unused-function report.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_login.cpp)
target_link_libraries(KVModules PRIVATE login views)
