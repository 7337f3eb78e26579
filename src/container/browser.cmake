# The embedded browser: the portal's scheme, page commands and the page object "external", the
# browser control and the web show windows, and process utilities. A library of its own so that
# only targets that show pages link the web engine.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets)
add_library(container_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_QuenzorScheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_TrustedOrigins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_UrlCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_AppCefLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_PageBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_QuenzorBrowse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_WebFormShow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_WebShowProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_ProcessUtils.cpp
)
kv_apply_common(container_browser)
target_link_libraries(container_browser PUBLIC container Qt6::WebEngineWidgets ${CMAKE_DL_LIBS})
