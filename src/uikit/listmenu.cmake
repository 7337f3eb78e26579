target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ListMenuOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ListMenuLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ListMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ListMenuPanel.cpp
)
