# Process points: the installation's own start-up steps, read through the binding of the view
# exports.
target_sources(mainwindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_SysProcessMgr.cpp)
