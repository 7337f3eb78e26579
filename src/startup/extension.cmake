# Process points, start-up programs and the parameter files of the tools started with them.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_SysProcessMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ExcOnStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DataToolHandOver.cpp)
# The process list comes through the main frame's binding of the view exports.
target_link_libraries(startup PUBLIC mainwindow)
