# Shared-memory stream, process utilities and the process log, file and folder helpers.
target_sources(startup PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/f_ShareMemoryStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_FileUtils.cpp
)
