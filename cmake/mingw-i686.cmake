# Cross-building the 32-bit Windows DLL with Debian's mingw-w64 (i686), the
# POSIX thread model (std::thread on winpthreads):
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(WQ_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${WQ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WQ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WQ_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WQ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SSE2 arithmetic (i686 defaults to x87, whose extended precision gives
# other samples than the 64-bit build), and every runtime linked in: a
# user's machine has no mingw runtime DLLs.
# mingw's C99 printf family (%zu, %lld) in place of the system's, and
# M_PI and its kin under -std=c++20.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=1 -D_USE_MATH_DEFINES")
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=1 -D_USE_MATH_DEFINES")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# Programs built here run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
