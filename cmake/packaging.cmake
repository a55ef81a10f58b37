# Installation, the Debian package, the manual page, and the version that
# `elemfit --version` prints.

include(GNUInstallDirs)

target_compile_definitions(elemfit PRIVATE
  ELEMFIT_VERSION="${PROJECT_VERSION}")

# --- Installation -----------------------------------------------------------

install(TARGETS elemfit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is installed gzipped, as Debian does: compressed at build
# time with -n, so the archive carries no time stamp and builds are
# reproducible.
set(ELEMFIT_MANPAGE ${PROJECT_SOURCE_DIR}/docs/elemfit.1)
find_program(ELEMFIT_GZIP gzip)
if(ELEMFIT_GZIP)
  set(manpage_gz ${PROJECT_BINARY_DIR}/man/elemfit.1.gz)
  add_custom_command(
    OUTPUT ${manpage_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${ELEMFIT_MANPAGE}
            ${PROJECT_BINARY_DIR}/man/elemfit.1
    COMMAND ${ELEMFIT_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/elemfit.1
    DEPENDS ${ELEMFIT_MANPAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(elemfit_manpage ALL DEPENDS ${manpage_gz})
  install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${ELEMFIT_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# share/doc/elemfit: the sample table, the short guide, the licence in
# Debian's machine-readable copyright format and the change log (gzipped
# like the manual page).
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/ELEMENT.DAT
  ${PROJECT_SOURCE_DIR}/docs/guide.md
  ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(ELEMFIT_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(ELEMFIT_GZIP)
  set(changelog_gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${ELEMFIT_CHANGELOG}
            ${PROJECT_BINARY_DIR}/doc/changelog
    COMMAND ${ELEMFIT_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/doc/changelog
    DEPENDS ${ELEMFIT_CHANGELOG}
    COMMENT "Compressing the change log"
    VERBATIM)
  add_custom_target(elemfit_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${ELEMFIT_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- Debian package ---------------------------------------------------------

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME elemfit)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "elemfit developers")
  set(ELEMFIT_MAINTAINER "elemfit developers <elemfit@elemfit.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
  set(CPACK_PACKAGE_CONTACT "${ELEMFIT_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ELEMFIT_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "calibrates a resonance model of rod antenna elements")
  set(CPACK_PACKAGE_DESCRIPTION
"elemfit fits an empirical model of the resonant frequency of straight rod
elements, such as the elements of a directional antenna, to measured lengths,
diameters and resonant frequencies. It reads the element table ELEMENT.DAT
from the working directory, runs a damped least-squares fit, and writes the
model parameters, a table of residuals and a chart of the frequency errors.

The chart is also shown in a window when SDL 2 and a desktop session are
available; without them elemfit runs unchanged on a console.")
  set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # elemfit_<version>_amd64.deb
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)

  # The C++ runtime and libc are linked: dpkg-shlibdeps finds them
  # with the versions the binary needs. Without it they are listed here.
  find_program(ELEMFIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ELEMFIT_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  endif()
  # A cross build (cmake/arm64.cmake, cmake/armhf.cmake) packages for its
  # target. dpkg-shlibdeps reads the target's binary as such and finds the
  # target's own packages (libstdc++6:arm64, never a -cross package of the
  # toolchain); tools/cross checks that.
  if(CMAKE_CROSSCOMPILING AND ELEMFIT_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ELEMFIT_DEB_ARCH})
  endif()
  # The window library is loaded at run time, only when a window is wanted;
  # elemfit runs without it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")

  include(CPack)
endif()
