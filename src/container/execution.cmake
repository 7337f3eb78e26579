# Sub-application views, function execution, the external sign-on hand-off, channel requests
# and menu paths, and the navigation channels.
target_sources(container PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_SubAppView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FuncExecution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_NavChannels.cpp
)
