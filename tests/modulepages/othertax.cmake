# The other-tax page against real encrypted view files, the portal's real navigation dispatcher
# (the test program exports "GetNavDispatch" as the portal does) and the modules library's
# export.
kv_add_test(othertax_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/othertax_test.cpp
          ${CMAKE_SOURCE_DIR}/apps/portal/exports_banner.cpp
  DEPS modulepages container)
target_link_libraries(othertax_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(othertax_test KVModules)
set_target_properties(kv_modulepages_tests PROPERTIES ENABLE_EXPORTS ON)
