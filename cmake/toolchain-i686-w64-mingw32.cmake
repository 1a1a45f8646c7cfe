# Cross-compiling for i686 Windows with Debian's MinGW-w64 (posix thread model:
# the win32 model of GCC 12 has no std::thread or std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TVX_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER   ${TVX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${TVX_TRIPLET}-windres)
set(CMAKE_AR           ${TVX_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${TVX_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TVX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
