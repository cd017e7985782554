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
# Depends: what the binary links, found by dpkg-shlibdeps. libcurl, libsecret, ncursesw,
# libkeyutils and vectorscan are opened on first use only (uploads, the secret store, the
# pickers, the kernel keyring, txt replace -r's scan), so they are recommended; the programs
# some commands run are suggested (the installers download with curl and, like the package
# commands, run through sudo when not root).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libcurl4, libsecret-1-0, libncursesw6, libkeyutils1, libvectorscan5")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "curl, sudo, kubernetes-client | kubectl, openssl, jq, gnome-keyring")
# Debian's zsh reads packaged completions from vendor-completions (site-functions is for /usr/local).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_layout.cmake)

# The version is the one the program prints, read from the build when cpack runs.
set(QOV_VERSION_TEXT ${CMAKE_BINARY_DIR}/version.txt)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_project.cmake)

# Static-Built-Using: the Debian source package and exact version of every library archive
# linked into the program, as Debian declares statically built programs.
set(CPACK_QOV_STATIC_BUILT_USING "")
if(QOV_STATIC_DEPS AND NOT QOV_SANITIZE)
  set(archives ${FYAML_fyaml_ARCHIVE} ${RE2_re2_ARCHIVE})
  foreach(runtime libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND archives ${archive})
  endforeach()
  set(sources)
  foreach(archive ${archives})
    file(REAL_PATH ${archive} real)
    execute_process(COMMAND dpkg-query -S ${archive} OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner STREQUAL "")
      execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET)
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    if(owner STREQUAL "")
      message(WARNING "${archive} belongs to no Debian package: the .deb cannot declare it")
      continue()
    endif()
    execute_process(COMMAND dpkg-query -W "--showformat=\${source:Package} (= \${source:Version})" ${owner}
                    OUTPUT_VARIABLE source)
    list(APPEND sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  list(JOIN sources ", " CPACK_QOV_STATIC_BUILT_USING)
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_fields.cmake)
include(CPack)
