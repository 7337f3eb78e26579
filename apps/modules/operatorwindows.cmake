# Exports of the operator windows (operator information, operator management, privilege
# assignment) and of the operator operations.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_operatorwindows.cpp)
target_link_libraries(KVModules PRIVATE login)
