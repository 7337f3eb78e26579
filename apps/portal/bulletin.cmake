# The bulletin window handed to the main window.
target_sources(KVPortalnew PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BulletinJoin.cpp)
