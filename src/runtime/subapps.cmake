# Readers of the sub-applications' own configuration files, and the dispatcher over their
# function records.
target_sources(runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVSubAppsConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVFunctionsDispatch.cpp
)
