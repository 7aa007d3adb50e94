# What the Tolvex toolchain file learns from the driver at configure time,
# and what it does to the project's targets once the project is read:
#
# - TOLVEX_CHIP is looked up by the driver itself, in a dry run of a compile
#   for the chip (--noexec, nothing is compiled), so that the toolchain takes
#   exactly the names the driver takes (case and a unique tail do not
#   matter); a chip the chip file lacks stops the configure with the
#   driver's messages, the closest names of the list among them.
#   TOLVEX_CHIP_NAME is the chip file's name of it, from the chip macro.
# - The same dry run's compilation database (--compdb) gives the macros the
#   driver defines for every compile for the chip, and its header
#   directory: the macros become compile definitions of the project, so
#   that IDEs that read CMake's file API see them, and the directory becomes
#   the compiler's implicit include directory.
# - At the end of the top-level CMakeLists.txt, every target gets the files
#   the driver writes beside its outputs as files to clean (the listings of
#   C sources; the symbol, debugger, map and report files of a program), and
#   CMake's own compilation database is switched off when the driver writes
#   its own in the same place.
#
# Results are kept in the cache, so a configure runs the driver only when
# the chip or the driver changes. try_compile projects need none of it.
include_guard(GLOBAL)

get_property(_tolvex_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(_tolvex_in_try_compile)
  set(TOLVEX_CHIP_NAME "${TOLVEX_CHIP}")
  unset(_tolvex_in_try_compile)
  return()
endif()
unset(_tolvex_in_try_compile)

# The -D words of a dry run compile of an empty source for the chip, as the
# driver lists them in its compilation database, and its header directory
# (-isystem).
function(_tolvex_probe words definitions_out include_out)
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/TolvexProbe")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/probe.c" "")
  execute_process(COMMAND "${CMAKE_C_COMPILER}" "--chip=${TOLVEX_CHIP}" --ide=gcc --noexec -Q -C ${words}
                          --compdb=probe.json probe.c
                  WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${dir}/probe.json")
    file(REMOVE_RECURSE "${dir}")
    # Indented, the driver's lines stand as they are in CMake's message.
    string(STRIP "${output}" output)
    string(REPLACE "\n" "\n  " output "${output}")
    message(FATAL_ERROR "Tolvex: the driver takes no compile for TOLVEX_CHIP=\"${TOLVEX_CHIP}\" "
                        "(status ${status}):\n  ${output}")
  endif()
  file(READ "${dir}/probe.json" database)
  file(REMOVE_RECURSE "${dir}")
  string(JSON count LENGTH "${database}" 0 arguments)
  math(EXPR last "${count} - 1")
  set(definitions "")
  set(include "")
  set(system_next FALSE)
  foreach(i RANGE 0 ${last})
    string(JSON word GET "${database}" 0 arguments ${i})
    if(system_next)
      set(include "${word}")
      set(system_next FALSE)
    elseif(word STREQUAL "-isystem")
      set(system_next TRUE)
    elseif(word MATCHES "^-D(.+)$")
      list(APPEND definitions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${definitions_out} "${definitions}" PARENT_SCOPE)
  set(${include_out} "${include}" PARENT_SCOPE)
endfunction()

# The macros every compile gets whatever its options: those of both memory
# models (the model's own macro is left out).
function(_tolvex_chip_macros)
  _tolvex_probe("" small include)
  _tolvex_probe("-Bl" large unused)
  set(common "")
  foreach(d IN LISTS small)
    if(d IN_LIST large)
      list(APPEND common "${d}")
    endif()
  endforeach()
  # The chip macro, __dsPIC<name>__, has the chip file's name.
  set(name "${TOLVEX_CHIP}")
  foreach(d IN LISTS common)
    if(d MATCHES "^__dsPIC(.+)__$")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(TOLVEX_CHIP_NAME "${name}" CACHE INTERNAL "The chip file's name of TOLVEX_CHIP")
  set(TOLVEX_CHIP_DEFINITIONS "${common}" CACHE INTERNAL "The macros the driver defines for the chip")
  set(TOLVEX_INCLUDE_DIRECTORY "${include}" CACHE INTERNAL "The driver's header directory")
endfunction()

set(_tolvex_checked "${TOLVEX_CHIP}|${CMAKE_C_COMPILER}")
if(NOT TOLVEX_CHECKED STREQUAL _tolvex_checked)
  _tolvex_chip_macros()
  set(TOLVEX_CHECKED "${_tolvex_checked}" CACHE INTERNAL "The chip and driver the settings above belong to")
endif()
unset(_tolvex_checked)

# On the project's top directory, which every other one takes them from.
add_compile_definitions(${TOLVEX_CHIP_DEFINITIONS})

# The targets of the directory and of all below it.
function(_tolvex_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tolvex_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# A text as it stands inside a regular expression of a generator expression.
function(_tolvex_genex_regex text out)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" text "${text}")
  string(REPLACE "," "$<COMMA>" text "${text}")
  string(REPLACE ">" "$<ANGLE-R>" text "${text}")
  string(REPLACE ";" "$<SEMICOLON>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The sources of the target the driver compiles, with their full paths
# (those named by generator expressions are left out).
function(_tolvex_sources target out)
  set(paths "")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.([cC]|[aA][sS]|[aA][sS][mM])$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    list(APPEND paths "${path}")
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# The driver names an object after its source, SOURCE-STEM.obj in the
# --outdir directory; CMake replaces the blanks and colons of the name
# (spare_parts.obj), so a source so named has its object where CMake does
# not look. Said at configure time, not as a missing object at build time.
function(_tolvex_check_names target)
  _tolvex_sources(${target} paths)
  foreach(path IN LISTS paths)
    get_filename_component(name "${path}" NAME)
    if(name MATCHES "[ :]")
      message(SEND_ERROR "Tolvex: rename \"${name}\" (a source of ${target}):\n"
                         "  ${path}\n"
                         "CMake replaces the blanks and colons of an object's name, the driver names the "
                         "object after the source, so the object would not be where CMake looks for it. "
                         "The source's directory may have blanks.")
    endif()
  endforeach()
endfunction()

# The driver's source listing of each C source of the target: beside the
# object, with the object's name and the extension .lst. CMake names the
# object after the source's path below the target's binary or source
# directory ("../" as "__/", blanks and colons as "_"); the object whose
# path ends so is taken.
function(_tolvex_listings target out)
  set(files "")
  _tolvex_sources(${target} paths)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  foreach(path IN LISTS paths)
    if(NOT path MATCHES "\\.[cC]$")
      continue()
    endif()
    file(RELATIVE_PATH below_binary "${binary_dir}" "${path}")
    file(RELATIVE_PATH below_source "${source_dir}" "${path}")
    if(NOT below_binary MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${below_binary}")
      set(tail "${below_binary}")
    elseif(NOT IS_ABSOLUTE "${below_source}")
      string(REPLACE "../" "__/" tail "${below_source}")
    else()
      get_filename_component(tail "${path}" NAME)
    endif()
    string(REGEX REPLACE "[ :]" "_" tail "${tail}")
    string(REGEX REPLACE "\\.[^./]*$" ".obj" tail "${tail}")
    _tolvex_genex_regex("/${tail}" regex)
    set(object "$<FILTER:$<TARGET_OBJECTS:${target}>,INCLUDE,${regex}$>")
    list(APPEND files "$<$<BOOL:${object}>:$<PATH:REPLACE_EXTENSION,LAST_ONLY,${object},.lst>>")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The files the driver names after a program's output besides it: symbols,
# source-level debug data, debugger and further hex files, the map, the
# usage maps and reports, the cross-reference listing.
set(TOLVEX_LINK_BYPRODUCTS sym sdb cod cof elf mcof omf eomf kvk tek aahex s19 ubr bin map pum mum hum json html crf)

function(_tolvex_finish_project)
  _tolvex_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    if(TOLVEX_COMPILE_DATABASE STREQUAL "${CMAKE_BINARY_DIR}/compile_commands.json")
      set_property(TARGET ${target} PROPERTY EXPORT_COMPILE_COMMANDS OFF)
    endif()
    _tolvex_check_names(${target})
    set(clean "")
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.24)
      _tolvex_listings(${target} clean)
    endif()
    if(type STREQUAL "EXECUTABLE")
      foreach(ext IN LISTS TOLVEX_LINK_BYPRODUCTS)
        list(APPEND clean "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.${ext}")
      endforeach()
    endif()
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${clean})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tolvex_finish_project)
