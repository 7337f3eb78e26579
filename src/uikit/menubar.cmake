target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuBarGraphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ModalPopupLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuBarOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MenuBarControl.cpp
)
