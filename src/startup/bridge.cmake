# Single instance and shared block, component bridge, splash relay, restart control and hook
# libraries, event bus, core-library host, company-service and IO-control bindings.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Quenzor_Application_HostInitializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quenzor_Application_SharedData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppCompentMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppInitFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AppUniqInitStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_CompanyMgrDll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_EventBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVIODll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_KVShareMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_StartupHooks.cpp
)
# The splash relay shows its texts through the toolkit's waiting status.
target_link_libraries(startup PUBLIC uikit)
