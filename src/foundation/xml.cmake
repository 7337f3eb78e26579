# The one reader of XML that comes from outside: GBK decoding and bounds on size, depth and
# element count.
target_sources(foundation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GbkXml.cpp)
