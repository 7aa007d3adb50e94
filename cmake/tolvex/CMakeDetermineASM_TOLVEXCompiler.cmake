# The language ASM_TOLVEX (project(NAME C ASM_TOLVEX)): the assembler sources
# of the Tolvex driver, compiled by the driver itself, which is known to
# CMake by the toolchain file rather than by asking it.
if(NOT CMAKE_ASM_TOLVEX_COMPILER)
  set(CMAKE_ASM_TOLVEX_COMPILER_INIT "${CMAKE_C_COMPILER}")
endif()
set(CMAKE_ASM_TOLVEX_COMPILER_ID Tolvex)
set(CMAKE_ASM_TOLVEX_COMPILER_VERSION 9.50)
set(ASM_DIALECT "_TOLVEX")
include(CMakeDetermineASMCompiler)
set(ASM_DIALECT)
