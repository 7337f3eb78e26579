# Zip archives: packing files into an archive that appears only once complete, checking an
# archive, and unpacking that never writes outside its target folder.
target_sources(foundation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KVZip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVZipLayout.cpp)
target_link_libraries(foundation PRIVATE PkgConfig::LIBZIP)
# zlib samples a file before packing: data that does not compress is stored.
target_link_libraries(foundation PRIVATE ZLIB::ZLIB)
# libdeflate's CRC-32 uses the processor's carry-less multiply: archives are checksummed at the
# speed they are copied.
target_link_libraries(foundation PRIVATE PkgConfig::LIBDEFLATE)
