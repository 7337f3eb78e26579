# The settings file the portal and the modules library hand the windowless modes.
target_sources(datamgr_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZUZAZazeveSettings.cpp)
