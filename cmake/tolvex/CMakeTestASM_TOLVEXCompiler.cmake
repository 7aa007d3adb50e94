# The driver needs no test program to be known to work.
set(ASM_DIALECT "_TOLVEX")
include(CMakeTestASMCompiler)
set(ASM_DIALECT)
