# Tests of the new-company guide: page choice, the walk through the pages, the pages' checks and
# commits, and the exports' buffer contract.
kv_add_test(company_guide_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guide_walk_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/guide_pages_test.cpp
  DEPS company)
