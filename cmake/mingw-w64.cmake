# What the two MinGW-w64 toolchain files share (included by mingw-i686.cmake and
# mingw-x86_64.cmake, which set CMAKE_SYSTEM_PROCESSOR first): Debian's MinGW-w64
# (package mingw-w64), the posix-thread compilers, as std::mutex and std::thread need
# winpthread.
set(CMAKE_SYSTEM_NAME Windows)
set(QUOVARA_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${QUOVARA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUOVARA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUOVARA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUOVARA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
