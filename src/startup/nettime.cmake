# Network time service.
target_sources(startup_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_TimerService.cpp)
