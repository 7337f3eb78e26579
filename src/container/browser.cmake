# The web-show seam and the loading of the browser library, which need no web engine: a library
# of their own, so that the browser library carries no more of the container than these.
add_library(container_webshow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/f_WebShowSeam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_AppRefClass.cpp
)
kv_apply_common(container_webshow)
target_link_libraries(container_webshow PUBLIC kv_core)
# The OpenGL context the web engine shares, made before the browser library loads.
target_link_libraries(container_webshow PRIVATE Qt6::Gui)
target_link_libraries(container PUBLIC container_webshow)

# The embedded browser: the portal's scheme, page commands and the page object "external", the
# browser control and the web show windows. A library of its own so that only targets that show
# pages link the web engine: the tests link it as it is, and the portal
# loads it as "CefLib/KVWebBrowser.so" the first time a page opens (browser/f_BrowserEngine.h).
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets)
add_library(container_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_QuenzorScheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_TrustedOrigins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_UrlCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_AppCefLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_PageBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_QuenzorBrowse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_LoadFailureHint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_TrustedAuthority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_WebFormShow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/f_WebShowProc.cpp
)
kv_apply_common(container_browser)
target_link_libraries(container_browser
  PUBLIC container_webshow uikit Qt6::WebEngineWidgets OpenSSL::Crypto ${CMAKE_DL_LIBS})

# The library the portal loads: the browser behind the engine interface.
kv_add_outside_library(KVWebBrowser OUTPUT_DIR ${KV_INSTALL_TREE}/CefLib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser/f_BrowserEngineLib.cpp
  DEPS container_browser)
