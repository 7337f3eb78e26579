# Exports of the backup and restore page, the automatic-backup settings and run, and the
# portal database's update script.
target_sources(KVModules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exports_settings.cpp)
target_link_libraries(KVModules PRIVATE settings)
