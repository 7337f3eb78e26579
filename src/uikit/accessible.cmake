target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_UikitAccessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_QtChineseTexts.cpp
)
