# Showing and hiding the widgets a tool bar holds.
target_sources(uikit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_ToolbarWidgets.cpp)
