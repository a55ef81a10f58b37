# Cross-building elemfit.exe for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DELEMFIT_TESTS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ELEMFIT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ELEMFIT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ELEMFIT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ELEMFIT_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ELEMFIT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs no DLL beyond the system's: the C++ run-time and the
# threads library are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
