# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads flavour, for
# std::thread and friends). Test programs run through Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file per program: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TB_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TB_WINE})
endif()
