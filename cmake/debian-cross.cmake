# Cross-building elemfit for another Debian architecture with Debian's cross
# toolchain and the target's own multiarch packages (libpng-dev:ARCH,
# libsdl2-dev:ARCH, libgtest-dev:ARCH). Included by the toolchain file of
# each architecture (arm64.cmake, armhf.cmake), which sets
# ELEMFIT_DEB_ARCH, ELEMFIT_GNU_TYPE and CMAKE_SYSTEM_PROCESSOR first.
#
# The test programs run under qemu-user, named as CMake's cross-compiling
# emulator: ctest puts it before every test binary, and the scripts that
# start elemfit themselves put it before elemfit (ELEMFIT_WRAPPER). It runs
# the target's dynamic loader from the multiarch libc6:ARCH, so no
# binfmt_misc registration is needed.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ELEMFIT_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${ELEMFIT_GNU_TYPE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ELEMFIT_GNU_TYPE})

# The target's libraries and CMake packages are found in their multiarch
# folders (/usr/lib/${ELEMFIT_GNU_TYPE}); pkg-config looks only there.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${ELEMFIT_GNU_TYPE}/pkgconfig:/usr/share/pkgconfig)

# Debian names the emulator qemu-ARCH (qemu-user) or qemu-ARCH-static
# (qemu-user-static).
find_program(ELEMFIT_QEMU NAMES qemu-${ELEMFIT_QEMU_ARCH}
             qemu-${ELEMFIT_QEMU_ARCH}-static)
if(ELEMFIT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ELEMFIT_QEMU})
endif()
