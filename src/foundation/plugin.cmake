# The browser plug-in bridge: its C interface, page values, the methods callable by name, the
# plug-in log and the default plug-in with its page functions.
target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AuthPluginBussiness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BrowsePluginBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVCore_Reflection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_PluginLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_WebValues.cpp
)
