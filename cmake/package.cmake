# cpack -G DEB (in the build tree): a Debian package of what cmake --install puts under /usr.
set(QOV_PACKAGE_MAINTAINER "The qov authors <qov@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qov)
set(CPACK_PACKAGE_VENDOR "the qov authors")
set(CPACK_PACKAGE_CONTACT "${QOV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line utility for everyday chores on Linux")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "qov gathers everyday chores behind one command tree: packages through"
  "whatever package manager the host has, installers for developer tools,"
  "Kubernetes context and namespace shortcuts, PKCS#12 to PEM splitting,"
  "streaming text replacement, uploads to paste and transfer.sh services,"
  "shell aliases, secure environments in the secret store, and a random"
  "test-data tree.")
# Depends: what the binary links, found by dpkg-shlibdeps. libcurl, libsecret and ncursesw are
# opened on first use only (uploads, the secret store, the pickers), so they are recommended; the programs some commands
# run are suggested.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4, libsecret-1-0, libncursesw6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "kubernetes-client | kubectl, openssl, jq, gnome-keyring")
# Debian's zsh reads packaged completions from vendor-completions (site-functions is for /usr/local).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_layout.cmake)
include(CPack)
