# The Tolvex driver's rules for C. Objects are named as the driver names
# them, SOURCE-STEM.obj in the object's directory, so CMake's name must be
# the same; the object's directory is given with --outdir. The chip comes
# from CMAKE_C_COMPILER_TARGET (tolvex-toolchain.cmake), which CMake puts
# into the flags of every compile and link.
include_guard()

set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_C_OUTPUT_EXTENSION_REPLACE 1)
set(CMAKE_EXECUTABLE_SUFFIX .hex)
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_C_COMPILE_OPTIONS_TARGET "--chip=")

# What CMake would otherwise learn by compiling test programs: the header
# directory the driver gives its preprocessor, the sizes of the target.
if(TOLVEX_INCLUDE_DIRECTORY)
  set(CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES "${TOLVEX_INCLUDE_DIRECTORY}")
endif()
set(CMAKE_C_SIZEOF_DATA_PTR 2)
set(CMAKE_SIZEOF_VOID_P 2)
set(CMAKE_C_BYTE_ORDER LITTLE_ENDIAN)

string(APPEND CMAKE_C_FLAGS_DEBUG_INIT " -G")

set(CMAKE_DEPFILE_FLAGS_C "--depfile=<DEP_FILE>")
set(CMAKE_C_DEPFILE_FORMAT gcc)
set(CMAKE_C_DEPENDS_USE_COMPILER TRUE)

set(_tolvex_compdb "")
if(TOLVEX_COMPILE_DATABASE)
  set(_tolvex_compdb " \"--compdb=${TOLVEX_COMPILE_DATABASE}\"")
endif()
set(CMAKE_C_COMPILE_OBJECT
    "<CMAKE_C_COMPILER> --ide=gcc <DEFINES> <INCLUDES> <FLAGS>${_tolvex_compdb} -C --outdir=<OBJECT_FILE_DIR> <SOURCE>")
unset(_tolvex_compdb)
set(CMAKE_C_LINK_EXECUTABLE
    "<CMAKE_C_COMPILER> --ide=gcc <FLAGS> <CMAKE_C_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -O<TARGET> <LINK_LIBRARIES>")

# Static libraries: the librarian makes a new library of the first objects
# and appends the others (CMake splits long lists); the linker needs no
# index, so there is nothing to finish.
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> c <TARGET> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> q <TARGET> <OBJECTS>")
set(CMAKE_C_ARCHIVE_FINISH "")
