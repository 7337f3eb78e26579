# The first administrator a fresh installation gets before its first login.
target_sources(login PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_FirstAdministrator.cpp)
