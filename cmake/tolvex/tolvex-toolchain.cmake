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
# memory usage map printed. The driver writes its messages as gcc does
# (--ide=gcc). With CMAKE_EXPORT_COMPILE_COMMANDS (on the command line or
# set before project()) the driver itself writes compile_commands.json in
# the build directory (--compdb), with the macros and include directories
# clangd needs; CMake's own database would hold the driver's words, which
# clang does not read.

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR dsPIC)

get_filename_component(TOLVEX_INSTALLATION "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_HOST_WIN32)
  set(CMAKE_C_COMPILER "${TOLVEX_INSTALLATION}/bin/tolvex.exe")
else()
  set(CMAKE_C_COMPILER "${TOLVEX_INSTALLATION}/bin/tolvex")
endif()
set(CMAKE_ASM_TOLVEX_COMPILER "${CMAKE_C_COMPILER}")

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

if(CMAKE_EXPORT_COMPILE_COMMANDS OR "$ENV{CMAKE_EXPORT_COMPILE_COMMANDS}")
  set(TOLVEX_COMPILE_DATABASE "${CMAKE_BINARY_DIR}/compile_commands.json")
  set(CMAKE_EXPORT_COMPILE_COMMANDS OFF)
endif()
