# Cross-compiling for desktop Windows x86-64 with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::mutex and
# std::thread need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTRA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTRA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTRA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTRA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${OSTRA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
