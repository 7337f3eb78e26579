# Network time service.
target_sources(startup PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_TimerService.cpp)
