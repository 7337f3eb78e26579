# The application container on fixture installations written by the tests.
kv_add_test(container_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapp_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/container_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/usage_events_test.cpp
  DEPS container)
