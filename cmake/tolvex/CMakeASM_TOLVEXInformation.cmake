# The rules of ASM_TOLVEX come from Compiler/Tolvex-ASM_TOLVEX.cmake.
set(ASM_DIALECT "_TOLVEX")
include(CMakeASMInformation)
set(ASM_DIALECT)
