# Reusable windows: progress pie, the skinned message box, rich and HTML message dialogs, skinned
# form, popup control.
target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_PopupCtl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MsgDlgBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MsgDlgHtml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ProgressCake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CommonFromSkin.cpp
)
