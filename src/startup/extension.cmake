# Start-up programs and the parameter files of the tools started with them.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ExcOnStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DataToolHandOver.cpp)
