# Automatic login sources, login tokens and the restart; background jobs and start-up helpers;
# exit-time upkeep; clean-up of other taxpayers' CA folders; usage records.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_AutoLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_StartupHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_AsyncExecProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SpawnDetached.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_InstancePresence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_ExitUpkeep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_UsageRecords.cpp)
