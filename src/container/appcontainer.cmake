# The application container: sub-application descriptions, function configurations and their
# cache, the container's configuration and start-up steps, usage events. The descriptions and the
# usage events are window-free (container_base).
target_sources(container_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_SubAppConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SubAppDescriptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppUsageEvents.cpp
)
target_sources(container PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_FuncConfigCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppContainerConfig.cpp
)
target_link_libraries(container PUBLIC mainwindow startup uikit Qt6::Xml)
# The machine's network cards, whose addresses the usage events carry.
target_link_libraries(container_base PRIVATE Qt6::Network)
