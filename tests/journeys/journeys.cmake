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
    ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};KV_JOURNEY_OUTPUT=${CMAKE_BINARY_DIR}/tests/output/journeys")
endfunction()

foreach(journey IN ITEMS first_start restart single_instance login_window menus_and_backup)
  kv_add_journey(${journey} journeys.py Journey.test_${journey})
endforeach()
# Every menu entry, then a backup and its restore across two starts of the portal.
set_tests_properties(journey_menus_and_backup PROPERTIES TIMEOUT 600)
# The main window's frame: the function tabs and the navigation bar, sizing by the edges.
foreach(journey IN ITEMS tabs resize)
  kv_add_journey(frame_${journey} journey_frame.py FrameJourney.test_${journey})
  set_tests_properties(journey_frame_${journey} PROPERTIES TIMEOUT 300)
endforeach()
