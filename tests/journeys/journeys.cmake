# The journeys: the real programs from a fresh copy of the built installation on an X server of
# their own (Xvfb with a window manager), driven by XTest input and watched through the
# accessibility bus, each in a D-Bus session of its own. Pictures go to tests/output/journeys.
set(KV_JOURNEYS first_start restart single_instance login_window menus_and_backup)
foreach(journey IN LISTS KV_JOURNEYS)
  add_test(NAME journey_${journey}
           COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/journeys.py
                   Journey.test_${journey})
  set_tests_properties(journey_${journey} PROPERTIES
    TIMEOUT 240
    LABELS journeys
    ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys")
endforeach()
# Every menu entry, then a backup and its restore across two starts of the portal.
set_tests_properties(journey_menus_and_backup PROPERTIES TIMEOUT 600)
# The app centre: a product list and a package from a local https server whose authority the
# installation's settings name, installed by the shipped setup program and then in the menus.
add_test(NAME journey_appcentre
         COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/journey_appcentre.py
                 AppCentreJourney.test_appcentre)
set_tests_properties(journey_appcentre PROPERTIES
  TIMEOUT 400
  LABELS journeys
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys")
# The database settings window on the default installation: the portal's database, changed and
# saved.
add_test(NAME journey_database_settings
         COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/journey_appcentre.py
                 DatabaseSettingsJourney.test_database_settings)
set_tests_properties(journey_database_settings PROPERTIES
  LABELS journeys
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys")
