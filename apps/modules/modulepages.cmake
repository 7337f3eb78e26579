# Exports of the module pages and help: feedback, online help, the learning client, the About
# box, the help and tutorial files and the welcome page.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_modulepages.cpp)
target_link_libraries(KVModules PRIVATE modulepages)
