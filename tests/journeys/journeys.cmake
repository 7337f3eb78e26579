# The journeys: the real programs from a fresh copy of the built installation on an X server of
# their own (Xvfb with a window manager), driven by XTest input and watched through the
# accessibility bus, each in a D-Bus session of its own. Pictures go to tests/output/journeys.
function(kv_add_journey name script test)
  add_test(NAME journey_${name}
           COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
                   ${test})
  set_tests_properties(journey_${name} PROPERTIES
    TIMEOUT 240
    LABELS journeys
    # The accessibility bindings' deprecation warnings would bury a failure's own lines.
    ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys;PYTHONWARNINGS=ignore::DeprecationWarning,ignore::ImportWarning")
endfunction()

foreach(journey IN ITEMS first_start restart single_instance login_window menus_and_backup)
  kv_add_journey(${journey} journeys.py Journey.test_${journey})
endforeach()
# Every menu entry, then a backup and its restore across two starts of the portal.
set_tests_properties(journey_menus_and_backup PROPERTIES TIMEOUT 600)
# The main window's frame: the function tabs and the navigation bar, sizing by the edges down to
# a short window whose page and left menu scroll, the left menu collapsed to its icons and
# expanded again, and the window driven by keys alone.
foreach(journey IN ITEMS tabs resize menu_collapse keyboard)
  kv_add_journey(frame_${journey} journey_frame.py FrameJourney.test_${journey})
  set_tests_properties(journey_frame_${journey} PROPERTIES TIMEOUT 300)
endforeach()
# Window shapes as the screen shows them.
kv_add_journey(login_round_corners journey_window_shapes.py Shapes.test_login_round_corners)
# A start that fails before the portal's windows are up shows its box in front of another
# program's window.
kv_add_journey(start_failure_box journey_start_failure.py StartFailure.test_box_in_front)
# The app centre: a product list and a package from a local https server whose authority the
# installation's settings name, installed by the shipped setup program and then in the menus.
kv_add_journey(appcentre journey_appcentre.py AppCentreJourney.test_appcentre)
set_tests_properties(journey_appcentre PROPERTIES TIMEOUT 400)
# A package server that never ends its answer: stopped at the announced size, the person told.
kv_add_journey(endless_package journey_appcentre.py EndlessPackageJourney.test_endless_package)
set_tests_properties(journey_endless_package PROPERTIES TIMEOUT 400)
# A function of a listed sub-application the installation lacks: the start names it, the portal
# asks to deploy it, downloads its installer from the app centre, runs it and opens the function.
kv_add_journey(deployment journey_appcentre.py DeploymentJourney.test_deployment_on_demand)
set_tests_properties(journey_deployment PROPERTIES TIMEOUT 400)
# The database settings window on the default installation: the portal's database, changed and
# saved.
kv_add_journey(database_settings journey_appcentre.py DatabaseSettingsJourney.test_database_settings)
# A start that meets another account's object under the shared block's name says why.
kv_add_journey(start_safety journey_start_safety.py StartSafety.test_foreign_shared_block)
# A post with two functions and an operator holding it, made by the administrator through the
# windows; the operator finds only those two and is refused the others, whichever way he asks.
kv_add_journey(privileges journey_privileges.py PrivilegesJourney.test_privileges)
set_tests_properties(journey_privileges PROPERTIES TIMEOUT 420)
# A post saved without functions warns first; its operator, after 切换用户, is refused in words
# with nothing of the administrator's window left on the screen.
kv_add_journey(post_without_functions journey_privileges.py
               PrivilegesJourney.test_post_without_functions)
set_tests_properties(journey_post_without_functions PROPERTIES TIMEOUT 360)
# The editions of one installation: a tax agent's clients and their switch, and the enterprise
# edition's company management.
foreach(journey IN ITEMS tax_agent_edition enterprise_edition)
  kv_add_journey(${journey} journey_editions.py Editions.test_${journey})
endforeach()
set_tests_properties(journey_tax_agent_edition PROPERTIES TIMEOUT 420)
# A one-click restore whose portal database this installation cannot open, answered 是: refused
# by the database's name, the live data as it was; a backup of another installation comes back
# and the portal logs in with it.
kv_add_journey(restore_refusal journey_one_click_restore.py OneClickRestore.test_unopenable_database)
kv_add_journey(restore_elsewhere journey_one_click_restore.py
               OneClickRestore.test_backup_of_another_installation)
# Help and About on the default installation: F1 and 帮助 open the suite's help, 关于 names the
# version and opens the usage agreement.
kv_add_journey(help_and_about journey_help.py HelpJourney.test_help_and_about)
# The settings pages of the default installation: one network page from every entry, the
# encryption type chosen on 安全设置 and kept, the automatic backup switched on and run at close.
kv_add_journey(settings_pages journey_settings_pages.py SettingsPagesJourney.test_settings_pages)
set_tests_properties(journey_settings_pages PROPERTIES TIMEOUT 600)
# The new-company guide's taxpayer-id field says what its filter left out of the typed id.
kv_add_journey(taxpayer_id_filter journey_taxpayer_id.py TaxpayerIdJourney.test_guide_says_what_it_left_out)
# The lists an administrator reads on the default installation: the guide's divisions, the
# operators' posts after 切换用户 and after a restart, the message history without messages.
kv_add_journey(lists journey_lists.py ListsJourney.test_lists)
set_tests_properties(journey_lists PROPERTIES TIMEOUT 360)
# One look: the portal's message boxes, the login's network settings and the app centre are the
# suite's skinned windows, the two windows over the window they were opened from.
kv_add_journey(one_look journey_one_look.py OneLook.test_one_look)
set_tests_properties(journey_one_look PROPERTIES TIMEOUT 300)
# The log viewer from the menu of the default installation: the day's entries and a search of
# another range.
kv_add_journey(log_viewer journey_log_viewer.py LogViewerJourney.test_log_viewer)
# The external software of the default installation: the list from the menu, its automatic
# search registering an installed program and its manager showing it.
kv_add_journey(external_software journey_external.py ExternalJourney.test_external_software)
set_tests_properties(journey_external_software PROPERTIES TIMEOUT 300)
# 切换用户 answered 是: three wrong passwords, and at the next start the login window's close
# button, end the portal without the previous operator's window coming back.
kv_add_journey(switch_user journey_logout.py LogoutJourney.test_switch_user)
set_tests_properties(journey_switch_user PROPERTIES TIMEOUT 300)
# Where the keys are when a page opens in the main window: 修改密码 from the left menu takes the
# typing at once; after Enter on the page close button, 企业管理 from the system menu by the
# keys holds them in its list.
kv_add_journey(page_keys journey_page_keys.py PageKeysJourney.test_page_keys)
# Every kind of drop-down chosen by a click and by the keys: the guide's long list, the month
# picker of 历史消息提醒, the system menu and the collapsed left menu's popups.
kv_add_journey(drop_downs journey_page_keys.py PageKeysJourney.test_drop_downs)
set_tests_properties(journey_drop_downs PROPERTIES TIMEOUT 300)
