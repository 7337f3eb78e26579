# One helper per kind of target, so a subsystem folder needs only a few lines.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(kv_apply_common target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# Qt and standard headers nearly every source of a layer includes, compiled once per target.
# Sources keep their own includes; the precompiled header only saves parsing them again.
set(KV_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMutex>
    <QObject> <QString> <QStringList> <QVariant> <functional> <memory> <vector>)
set(KV_PCH_WIDGETS ${KV_PCH_CORE} <QApplication> <QPainter> <QPixmap> <QWidget>)
set(KV_PCH_TESTS ${KV_PCH_WIDGETS} <QSignalSpy> <QTest> <gtest/gtest.h>)

# kv_precompile(<target> CORE|WIDGETS|TESTS): the precompiled header of a target.
function(kv_precompile target kind)
  target_precompile_headers(${target} PRIVATE ${KV_PCH_${kind}})
endfunction()

# kv_add_library(<name> SOURCES ... [DEPS ...])
# A subsystem's static library (position-independent, hidden symbols). It is linked into
# each deliverable that uses it; the foundation and the runtime are always available to it.
function(kv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  kv_apply_common(${name})
  kv_precompile(${name} WIDGETS)
  target_link_libraries(${name} PUBLIC kv_core ${ARG_DEPS})
endfunction()

# kv_add_deliverable(<name> KIND program|module [OUTPUT_DIR dir] [OUTPUT_NAME n] SOURCES ... DEPS ...)
# A program at the root of the installation tree, or a module loaded with dlopen.
function(kv_add_deliverable name)
  cmake_parse_arguments(ARG "" "KIND;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${KV_INSTALL_TREE})
  endif()
  if(ARG_KIND STREQUAL "program")
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
                                             ENABLE_EXPORTS ON)
  else()
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
                                             PREFIX "" SUFFIX ".so")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  kv_apply_common(${name})
  target_link_libraries(${name} PRIVATE kv_core ${ARG_DEPS})
  add_dependencies(${name} kv_default_tree)
endfunction()

# kv_add_test(<name> SOURCES ... [DEPS ...])
# GoogleTest cases with the shared test main (Qt offscreen, temporary installation). Linking
# dominates a test program's build, so the tests of one folder share one program,
# kv_<folder>_tests: each kv_add_test adds an object library <name> (which fragments may give
# definitions, dependencies and link libraries of its own) to it. Every case stays a test of
# its own in ctest, under its GoogleTest name, labelled with the folder.
function(kv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program kv_${folder}_tests)
  add_library(${name} OBJECT ${ARG_SOURCES})
  kv_apply_common(${name})
  target_link_libraries(${name} PRIVATE kvtest_support ${ARG_DEPS})
  if(NOT TARGET ${program})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE kvtest_support)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                ${CMAKE_BINARY_DIR}/tests/bin)
    # The precompiled header comes from a source-less target of the plain test flags: one built
    # with a test's own definitions could not serve the others.
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${program}_pch.cpp
         CONTENT "// Builds the precompiled header of the tests of this folder.\n")
    add_library(${program}_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${program}_pch.cpp)
    kv_apply_common(${program}_pch)
    target_link_libraries(${program}_pch PRIVATE kvtest_support)
    kv_precompile(${program}_pch TESTS)
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KV_BUILD_TREE=${KV_INSTALL_TREE};QT_QPA_PLATFORM=offscreen"
                 LABELS "${folder}")
  endif()
  target_precompile_headers(${name} REUSE_FROM ${program}_pch)
  target_link_libraries(${program} PRIVATE ${name})
endfunction()

# Includes every *.cmake fragment of the calling folder. Each piece of work owns its own
# fragment (adding sources, tests or link dependencies to the folder's targets), so work on one
# folder never edits a shared list.
macro(kv_include_fragments)
  file(GLOB _kv_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _kv_fragments)
  foreach(_kv_fragment IN LISTS _kv_fragments)
    include(${_kv_fragment})
  endforeach()
endmacro()

# For a subsystem folder whose sources all come from fragments: creates the static library
# <name> (linked to the runtime and foundation) once a fragment exists.
macro(kv_subsystem_library name)
  file(GLOB _kv_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  if(_kv_fragments)
    add_library(${name} STATIC)
    kv_apply_common(${name})
    kv_precompile(${name} WIDGETS)
    target_link_libraries(${name} PUBLIC kv_core)
    kv_include_fragments()
  endif()
endmacro()

# AUTOMOC costs each target a generator step and a compiled mocs file, even when it finds
# nothing. Once every folder is added, it stays on only for targets whose sources, or the
# headers beside them that AUTOMOC itself scans, declare Qt meta-objects.
function(kv_automoc_only_where_needed dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(sources ${target} SOURCES)
    if(NOT automoc OR NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needed FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      get_filename_component(stem ${source} NAME_WLE)
      get_filename_component(folder ${source} DIRECTORY)
      foreach(file IN ITEMS ${source} ${folder}/${stem}.h ${folder}/${stem}_p.h)
        if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
          file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include [\"<].*moc" LIMIT_COUNT 1)
          if(hits)
            set(needed TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kv_automoc_only_where_needed(${subdir})
  endforeach()
endfunction()
