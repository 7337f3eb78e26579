# The one-click tool's progress ticker and the transfer of backups to and from the private area
# of the portable tax device.
target_sources(datamgr PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DMProgressTicker.cpp)
target_sources(datamgr_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DMDeviceArea.cpp)
