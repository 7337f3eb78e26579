# The national-protocol task binding (the task library's binding lies in the foundation).
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_J3Task.cpp
)
