# The daemon beside the portals, bound as the runtime's other-process object.
target_sources(startup PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_OtherProcessDaemon.cpp)
