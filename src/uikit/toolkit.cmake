# Margin-aware controls, the drawn scroll bar, the extended and scrolling panels and the grid
# decorators.
target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vundControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VundSclBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundPanelEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vundPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_doohckey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LongDropDown.cpp
)
# The arrow marks of the flat scroll bars' buttons.
qt_add_resources(uikit kv_uikit_arrows
  PREFIX /uikit
  BASE ${CMAKE_CURRENT_LIST_DIR}/images
  FILES ${CMAKE_CURRENT_LIST_DIR}/images/arrow_up.png ${CMAKE_CURRENT_LIST_DIR}/images/arrow_down.png
        ${CMAKE_CURRENT_LIST_DIR}/images/arrow_left.png ${CMAKE_CURRENT_LIST_DIR}/images/arrow_right.png)
