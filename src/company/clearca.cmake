# The clean-up of other tax bureaus' certificate folders, started with the main window's
# background work.
target_sources(company PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_ClearOtherCA.cpp)
