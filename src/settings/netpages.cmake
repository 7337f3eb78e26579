# The network settings page with the business servers of each application, and the database
# connection window.
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DBConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DBConnectionFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_NetConfigInner.cpp
)
