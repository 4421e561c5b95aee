# Cross-building for the terminal's kind of processor: 32-bit ARM (hard
# float), with Debian's g++-arm-linux-gnueabihf. There char is unsigned and
# pointers and long are 32 bits. Programs built here run under qemu-user
# (qemu-arm with the cross libraries as its root): CMake's crosscompiling
# emulator, so that test discovery and CTest start them through it.
#
#   cmake -S . -B build/arm -G Ninja --toolchain cmake/arm-linux-gnueabihf.cmake \
#         -DOSTRA_TERMINAL=OFF -DOSTRA_HOST=OFF -DOSTRA_BENCH=OFF -DGTest_DIR=...
# (scripts/build-arm does all of it, GoogleTest included.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(OSTRA_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${OSTRA_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${OSTRA_ARM_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${OSTRA_ARM_TRIPLE}-gcc)

set(OSTRA_ARM_SYSROOT /usr/${OSTRA_ARM_TRIPLE})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${OSTRA_ARM_SYSROOT})

# Libraries and headers from the cross root (and a GoogleTest built for it,
# named by GTest_DIR); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH ${OSTRA_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
