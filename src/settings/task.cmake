# The binding of the task library, the task packages and the national-protocol task binding.
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_BaseTaskDll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_J3Task.cpp
)
