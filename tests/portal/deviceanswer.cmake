# One answer to whether the portal runs from the portable tax device.
kv_add_test(device_answer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_answer_test.cpp
  DEPS portal settings)
add_dependencies(device_answer_test WNBAppSafeguard)
