# CMake toolchain file for the Tolvex driver, installed with it in
# lib/cmake/tolvex/ of the installation:
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=<installation>/lib/cmake/tolvex/tolvex-toolchain.cmake \
#         -DTOLVEX_CHIP=30F6014 <source directory>
#
# C sources (.c), and assembler sources (.as, .asm) of projects that enable
# the language ASM_TOLVEX, are compiled one by one with -C, -P for assembler,
# and --depfile, which make and Ninja read as they read gcc's (Ninja's
# deps = gcc); executables are linked by the driver into NAME.hex, with the
# memory usage map printed, and static libraries are made by the librarian
# of the installation (bin/libr) as .lib files the linker reads.
#
# The chip (TOLVEX_CHIP, a cache setting checked against tolvex --chipinfo)
# and the gcc message mode (--ide=gcc) are part of every compile and link,
# whatever CMAKE_C_FLAGS holds; a new chip rebuilds everything. try_compile
# projects (check_include_file, check_symbol_exists, check_type_size, ...)
# compile for the same chip. The driver writes compile_commands.json in the
# build directory as it compiles (--compdb), in the form clangd reads,
# whether or not CMAKE_EXPORT_COMPILE_COMMANDS is on; CMake's own database,
# which would hold the driver's words, is not written over it.
# TolvexProject.cmake beside this file does the work that needs the driver.

if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "Tolvex: the toolchain file needs CMake 3.20 or newer")
endif()

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR dsPIC)

get_filename_component(TOLVEX_INSTALLATION "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(_tolvex_exe "")
if(CMAKE_HOST_WIN32)
  set(_tolvex_exe ".exe")
endif()
set(CMAKE_C_COMPILER "${TOLVEX_INSTALLATION}/bin/tolvex${_tolvex_exe}")
set(CMAKE_ASM_TOLVEX_COMPILER "${CMAKE_C_COMPILER}")
# The librarian of add_library(STATIC): found before CMake looks for the
# host's ar, whose archives the linker cannot read.
set(CMAKE_AR "${TOLVEX_INSTALLATION}/bin/libr${_tolvex_exe}" CACHE FILEPATH "The Tolvex librarian")
unset(_tolvex_exe)

# The driver is no gcc: CMake would try to tell which compiler it is by
# compiling a test source, and to build test programs with it. It is named
# here instead (as CMakeForceCompiler once did), and its rules are in
# Compiler/Tolvex-*.cmake beside this file.
set(CMAKE_C_COMPILER_ID_RUN TRUE)
set(CMAKE_C_COMPILER_ID Tolvex)
set(CMAKE_C_COMPILER_VERSION 9.50)
set(CMAKE_C_COMPILER_FORCED TRUE)
set(CMAKE_C_COMPILER_WORKS TRUE)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(TOLVEX_CHIP "" CACHE STRING "The dsPIC chip to build for (tolvex --chipinfo lists them)")
if(NOT TOLVEX_CHIP)
  message(FATAL_ERROR "Tolvex: give the chip with -DTOLVEX_CHIP=NAME (tolvex --chipinfo lists them)")
endif()

# try_compile projects read this file too: they get the chip, and make a
# library of their objects instead of linking a program (the objects hold
# what check_type_size reads; a hex file would not).
if(NOT "TOLVEX_CHIP" IN_LIST CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVEX_CHIP)
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

get_property(_tolvex_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(_tolvex_in_try_compile)
  set(TOLVEX_COMPILE_DATABASE "")
else()
  set(TOLVEX_COMPILE_DATABASE "${CMAKE_BINARY_DIR}/compile_commands.json" CACHE FILEPATH
      "The compilation database the driver writes as it compiles (--compdb); empty for none")
endif()
unset(_tolvex_in_try_compile)

include(TolvexProject)

# CMake adds CMAKE_<LANG>_COMPILE_OPTIONS_TARGET (--chip=) and this to the
# flags of every compile and link, after the user's flags, and hands it to
# try_compile projects. The name is the chip file's spelling, so that a
# change of case alone rebuilds nothing.
set(CMAKE_C_COMPILER_TARGET "${TOLVEX_CHIP_NAME}")
set(CMAKE_ASM_TOLVEX_COMPILER_TARGET "${TOLVEX_CHIP_NAME}")
