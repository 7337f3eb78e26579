# The start-up chain, the company-context handlers and the main window's binding.
target_link_libraries(KVPortalnew PRIVATE portal)
