target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NamedMutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RuntimeFolder.cpp
)
target_link_libraries(platform PUBLIC Qt6::Network)
