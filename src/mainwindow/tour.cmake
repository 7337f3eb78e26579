# The guided tour: guide files and step history, the overlay and its geometry, targets in the
# live widget tree and the debug-mode diagnostics with the control finder.
target_sources(mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideTargets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideDiagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuidePainting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideTour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideTourButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GuideTourPaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_GlobalHotKey.cpp
)
# The control finder's key is grabbed on the X server for the whole desktop.
target_link_libraries(mainwindow PRIVATE xcb)
