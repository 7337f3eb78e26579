# The binding of the e-tax view exports of the modules library.
target_link_libraries(KVPortalnew PRIVATE mainwindow)
