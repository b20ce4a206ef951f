# The Debian package of `make package`: karvel_<version>_<arch>.deb with the
# files of the install rules, its dependencies computed from the shared
# libraries the program links (dpkg-shlibdeps). The program looks for its
# shared files under the install prefix it was built for, so the package is
# built from a tree configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karvel)
set(CPACK_PACKAGE_VERSION 2.00)
set(CPACK_PACKAGE_VENDOR "Karvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop phone book")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Karvel developers <karvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION
    "Karvel keeps one list of contacts, shows it in four list styles, and lets you edit, sort, find, print, import and export it, hand a contact to a mail or fax program, and dial it through a modem or the desktop's phone program.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time, so the shared-library scan cannot see them: the
# platform plugins (the window), and xdg-open for tel: and mailto: links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
