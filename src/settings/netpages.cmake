# The database connection window of the network settings.
target_sources(settings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_DBConfig.cpp)
