# The binding of the task library and the task packages it reads and writes.
target_sources(foundation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_BaseTaskDll.cpp)
