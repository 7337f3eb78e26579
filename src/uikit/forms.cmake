# Module form bases and dialogs, their link to the main window, image buttons, form shadow and
# zoom form.
target_sources(uikit PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_CoveredPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CustomDlgNew.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CustomForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CustomFormEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CustomProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DialogKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DispResult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FileChooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MainFrameMsg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ModuleContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ModuleSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_OutsideText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ShadowFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_VundImageButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_zoomForm.cpp
)
# The form shadow asks the X server whether a compositing manager runs.
target_link_libraries(uikit PRIVATE xcb)
