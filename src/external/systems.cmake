# External systems: their configuration and registration files, the search for installed ones,
# the accounts operators use on them, signing on to them and the windows that manage them.
target_sources(external PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdAccountStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdLoginHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartAppInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdPartUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_3rdSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_LogonSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_search3rdProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_UserMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_X11Windows.cpp
)
target_link_libraries(external PUBLIC uikit startup settings Qt6::Xml)
# Login steps find controls on the accessibility bus and type through XTest. The accessibility
# library and XTest are opened when a step first needs them (f_X11Windows.cpp): only their
# headers here.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(DESKTOP_BUS REQUIRED IMPORTED_TARGET dbus-1 glib-2.0)
target_include_directories(external PRIVATE
  $<TARGET_PROPERTY:PkgConfig::ATSPI,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(external PRIVATE PkgConfig::DESKTOP_BUS xcb ${CMAKE_DL_LIBS})
