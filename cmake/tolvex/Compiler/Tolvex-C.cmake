# The Tolvex driver's rules for C. Objects are named as the driver names
# them, SOURCE-STEM.obj in the object's directory, so CMake's name must be
# the same; the object's directory is given with --outdir.
include_guard()

set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_C_OUTPUT_EXTENSION_REPLACE 1)
set(CMAKE_EXECUTABLE_SUFFIX .hex)

string(APPEND CMAKE_C_FLAGS_INIT " --chip=${TOLVEX_CHIP} --ide=gcc")
string(APPEND CMAKE_C_FLAGS_DEBUG_INIT " -G")

set(CMAKE_DEPFILE_FLAGS_C "--depfile=<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)

set(_tolvex_compdb "")
if(TOLVEX_COMPILE_DATABASE)
  set(_tolvex_compdb " \"--compdb=${TOLVEX_COMPILE_DATABASE}\"")
endif()
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> <DEFINES> <INCLUDES> <FLAGS>${_tolvex_compdb} -C --outdir=<OBJECT_FILE_DIR> <SOURCE>")
unset(_tolvex_compdb)
set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_C_COMPILER> <FLAGS> <CMAKE_C_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -O<TARGET> <LINK_LIBRARIES>")
