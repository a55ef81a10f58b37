# elemfit for 64-bit ARM Debian (Raspberry Pi OS 64-bit):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake
# (tools/cross arm64 installs what it needs, builds, tests and packages).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ELEMFIT_DEB_ARCH arm64)
set(ELEMFIT_GNU_TYPE aarch64-linux-gnu)
set(ELEMFIT_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
