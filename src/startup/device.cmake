# The portable tax device: its drives, its API library and the plain calls over it.
target_sources(startup_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_PortableDevice.cpp)
