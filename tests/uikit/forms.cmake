# Tests of the module form bases, dialogs, image buttons, form shadow and zoom form.
kv_add_test(uikit_mainframemsg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframemsg_test.cpp DEPS uikit)
kv_add_test(uikit_imagebutton_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/imagebutton_test.cpp DEPS uikit)
kv_add_test(uikit_shadow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shadow_test.cpp DEPS uikit)
kv_add_test(uikit_zoomform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zoomform_test.cpp DEPS uikit)
kv_add_test(uikit_customdlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/customdlg_test.cpp DEPS uikit)
kv_add_test(uikit_custompage_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/custompage_test.cpp DEPS uikit)
kv_add_test(uikit_dispresult_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispresult_test.cpp DEPS uikit)
kv_add_test(uikit_progress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp DEPS uikit)

# Pictures at twice the pixel density: the same test program on a screen scaled by 2.
kv_add_test(uikit_hidpi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidpi_test.cpp DEPS uikit)
add_test(NAME HiDpi.AtPixelRatio2 COMMAND kv_uikit_tests --gtest_filter=HiDpi.*)
set_tests_properties(HiDpi.AtPixelRatio2 PROPERTIES
  ENVIRONMENT
    "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;KV_EXPECT_DENSE_SCREEN=1"
  LABELS uikit)
