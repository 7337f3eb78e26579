# Automatic backup of the sub-applications' databases, the database update script, the
# backup settings, the backup and restore page with its restore request, and the folder picker.
target_sources(settings PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DBAutoBackup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DBUpdateScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DataMgrHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DbBackupRestoreInner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_DbRestoreRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SelectFileFolder.cpp
)
target_link_libraries(settings PUBLIC uikit startup)
target_sources(settings_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_DBAutobakUpCfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_SubAppDBPaths.cpp
)
