# The guided tour: guide files and their history in a temporary installation, the overlay's
# geometry, and tours driven over a real main window offscreen.
kv_add_test(tour_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guidefile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tour_test.cpp
  DEPS mainwindow views container)
