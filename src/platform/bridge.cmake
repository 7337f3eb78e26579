target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NamedMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RuntimeFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnixChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnixSocket.cpp
)
