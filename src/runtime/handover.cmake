# Single-use operator hand-over between portal processes; the shared proxy-settings forms.
target_sources(runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVProxySettings.cpp)
