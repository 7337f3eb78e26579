# Install paths, the web-page launcher, the portal call-backs and the main-window hand-over of
# the modules library.
target_sources(foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ModuleServices.cpp
)
