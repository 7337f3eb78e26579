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
# A post with two functions and an operator holding it, made by the administrator through the
# windows; the operator finds only those two and is refused the others, whichever way he asks.
add_test(NAME journey_privileges
         COMMAND dbus-run-session -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/journey_privileges.py
                 PrivilegesJourney.test_privileges)
set_tests_properties(journey_privileges PROPERTIES
  TIMEOUT 420
  LABELS journeys
  ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys")
