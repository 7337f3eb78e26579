# Stand-ins for the maker's other libraries and programs (src/outside/<name>/): built into the
# installation tree where the suite looks for them.

# kv_add_outside_library(<name> SOURCES ... [DEPS ...] [OUTPUT_DIR dir] [RPATH path])
# A library loaded with dlopen: "<name>.so" without prefix, every symbol resolved at link time.
function(kv_add_outside_library name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;RPATH" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${KV_INSTALL_TREE})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  kv_apply_common(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
                                           LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  if(ARG_RPATH)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "${ARG_RPATH}")
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# kv_add_outside_program(<name> SOURCES ... [DEPS ...] [OUTPUT_DIR dir])
# A program the suite starts.
function(kv_add_outside_program name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${KV_INSTALL_TREE})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kv_apply_common(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
endfunction()
