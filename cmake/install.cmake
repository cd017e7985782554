# cmake --install <build> [--prefix P]: the program, its man page, completion for bash, zsh and
# fish where each shell looks under P, and the copyright notice. Everything but the program is
# written at build time by the program itself (generate_docs.cmake).
include(GNUInstallDirs)

set(QOV_GENERATED_DIR ${CMAKE_BINARY_DIR}/share)
set(QOV_GENERATED_FILES ${QOV_GENERATED_DIR}/qov.1 ${QOV_GENERATED_DIR}/qov.1.gz
    ${QOV_GENERATED_DIR}/qov.bash ${QOV_GENERATED_DIR}/_qov ${QOV_GENERATED_DIR}/qov.fish)
add_custom_command(
  OUTPUT ${QOV_GENERATED_FILES}
  COMMAND ${CMAKE_COMMAND} -DQOV=$<TARGET_FILE:qov> -DOUT=${QOV_GENERATED_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/generate_docs.cmake
  DEPENDS qov ${PROJECT_SOURCE_DIR}/cmake/generate_docs.cmake
  COMMENT "Writing the man page and completion scripts with the built qov"
  VERBATIM)
set(QOV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/share/changelog.gz)
add_custom_command(
  OUTPUT ${QOV_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh
          ${PROJECT_SOURCE_DIR}/packaging/changelog ${QOV_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
# Everything cmake --install copies besides the program.
add_custom_target(qov_docs ALL DEPENDS ${QOV_GENERATED_FILES} ${QOV_CHANGELOG_GZ})

# The program goes in last: an install that stops part-way leaves no bin/qov that looks complete.
# Before anything is copied, every input must be built and every destination writable.
set(QOV_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
    ${CMAKE_INSTALL_DATADIR}/bash-completion/completions ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
    ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d ${CMAKE_INSTALL_DOCDIR})
set(QOV_INSTALL_INPUTS ${QOV_GENERATED_FILES} ${QOV_CHANGELOG_GZ} $<TARGET_FILE:qov>)
configure_file(${PROJECT_SOURCE_DIR}/cmake/install_check.cmake.in
               ${CMAKE_BINARY_DIR}/install_check.cmake.in2 @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install_check.cmake
     INPUT ${CMAKE_BINARY_DIR}/install_check.cmake.in2)
install(SCRIPT ${CMAKE_BINARY_DIR}/install_check.cmake)

install(FILES ${QOV_GENERATED_DIR}/qov.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QOV_GENERATED_DIR}/qov.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qov)
install(FILES ${QOV_GENERATED_DIR}/_qov DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${QOV_GENERATED_DIR}/qov.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${QOV_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(TARGETS qov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
