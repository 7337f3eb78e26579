# Margin-aware controls, the drawn scroll bar, the extended and scrolling panels and the grid
# decorators.
target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vundControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VundSclBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundPanelEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_doohckey.cpp
)
