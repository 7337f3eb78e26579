# Shared-memory stream, process utilities and the process log, file and folder helpers.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ShareMemoryStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quenzor_Utils_String.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quenzor_Utils_File.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quenzor_Utils_Sys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_StartAhead.cpp
)
# The file and folder helpers serve window-free code too.
target_sources(startup_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/f_FileUtils.cpp)
# Read ahead of a start's first window: the toolkit's font library.
target_link_libraries(startup PRIVATE PkgConfig::FONTCONFIG)
