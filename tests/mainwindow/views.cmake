# The portal's binding of the e-tax view exports, against the built modules library.
kv_add_test(polymer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/polymer_test.cpp DEPS mainwindow)
add_dependencies(polymer_test KVModules)
