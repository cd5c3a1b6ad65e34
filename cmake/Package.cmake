# The Debian package: cpack -G DEB in the build folder.
set(ORVALEN_MAINTAINER "Orvalen developers <orvalen-devel@lists.example.org>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVALEN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screensaver showing a painted night landscape in slow motion")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Orvalen fills the screen with one painted picture, a moonlit lake under
layered mountains, and keeps the view of it in slow, endless motion: a
gentle zoom and a drifting centre, always inside the picture. Faint
warm-white points twinkle and drift across it. It ends on any key, mouse
button or mouse movement, and can also draw its frames off-screen into PNG
files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
