# Tests of the module form bases, dialogs, image buttons, form shadow and zoom form.
kv_add_test(uikit_mainframemsg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframemsg_test.cpp DEPS uikit)
kv_add_test(uikit_imagebutton_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagebutton_test.cpp DEPS uikit)
kv_add_test(uikit_shadow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shadow_test.cpp DEPS uikit)
kv_add_test(uikit_zoomform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zoomform_test.cpp DEPS uikit)
kv_add_test(uikit_customdlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/customdlg_test.cpp DEPS uikit)
kv_add_test(uikit_custompage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/custompage_test.cpp DEPS uikit)
kv_add_test(uikit_dispresult_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispresult_test.cpp DEPS uikit)
kv_add_test(uikit_progress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp DEPS uikit)

kv_add_test(uikit_hidpi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidpi_test.cpp DEPS uikit)
