# elemfit for 32-bit ARM Debian with hardware floating point (Raspberry Pi
# OS 32-bit):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
# (tools/cross armhf installs what it needs, builds, tests and packages).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ELEMFIT_DEB_ARCH armhf)
set(ELEMFIT_GNU_TYPE arm-linux-gnueabihf)
set(ELEMFIT_QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
