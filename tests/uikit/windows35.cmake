# Reusable windows: popup control, skinned form, progress pie, message dialogs with details.
kv_add_test(uikit_windows35_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows35_test.cpp DEPS uikit)
# The skinned message box of the portal and the modules library.
kv_add_test(uikit_msgdlgbox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/msgdlgbox_test.cpp DEPS uikit)
# The suite's file chooser: Chinese columns, the files' times in the suite's time.
kv_add_test(uikit_file_chooser_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_chooser_test.cpp
            DEPS uikit)
