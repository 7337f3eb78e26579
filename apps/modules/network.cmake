# Exports of the communication files, the upgrade checks, the invoice notices and the network
# and parameter settings windows.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_network.cpp)
target_link_libraries(KVModules PRIVATE settings company)
