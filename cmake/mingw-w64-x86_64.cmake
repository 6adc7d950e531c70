# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TIMER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIMER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIMER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TIMER_MINGW_TRIPLE}-windres)
# The MinGW sysroot, and the Qt for Windows that scripts/windows/build.sh
# hands in (TIMER_WINDOWS_QT), where packages are looked for.
set(CMAKE_FIND_ROOT_PATH /usr/${TIMER_MINGW_TRIPLE} ${TIMER_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
