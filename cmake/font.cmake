# The banner is the program's name in the FIGlet font "doh". No Debian package ships that font:
# it comes from the npm registry package figlet at a pinned version, checked by SHA-256. Only the
# build needs it: the banner is rendered into rows of C++ source when the program is built.
#
# Offline builds: -DQOV_FONT_FILE=/path/to/Doh.flf names an already downloaded font, or the
# download cache of the build tree (figlet/ in it) already holds the package from an earlier run.
set(QOV_FIGLET_VERSION 1.8.0)
set(QOV_FIGLET_SHA256 b3233cf89d15006c91b25738e247cfb4e628f995a5ec9ed016c9d3f2ce1f4d55)
set(QOV_FONT_SHA256 1524624f5155f0480d9e8261b9192acf7e5cf514a6d165eeb91fe99733cecd9a)
set(QOV_FONT_FILE "" CACHE FILEPATH
  "An already downloaded package/fonts/Doh.flf of figlet@${QOV_FIGLET_VERSION}; empty: fetch it with npm")
set(QOV_DOWNLOAD_CACHE ${CMAKE_BINARY_DIR}/figlet)

# Fails the configure with one line when `file` is not the pinned font. (A message that begins
# with a blank is printed as it is, not wrapped.)
function(qov_check_font file what)
  file(SHA256 ${file} actual)
  if(NOT actual STREQUAL QOV_FONT_SHA256)
    message(FATAL_ERROR " ${what} ${file} has SHA-256 ${actual}, but fonts/Doh.flf of figlet@${QOV_FIGLET_VERSION} has ${QOV_FONT_SHA256}")
  endif()
endfunction()

if(QOV_FONT_FILE)
  if(NOT EXISTS "${QOV_FONT_FILE}" OR IS_DIRECTORY "${QOV_FONT_FILE}")
    message(FATAL_ERROR " QOV_FONT_FILE ${QOV_FONT_FILE}: no such file")
  endif()
  qov_check_font("${QOV_FONT_FILE}" "QOV_FONT_FILE")
  set(QOV_BANNER_FONT "${QOV_FONT_FILE}")
else()
  set(tarball ${QOV_DOWNLOAD_CACHE}/figlet-${QOV_FIGLET_VERSION}.tgz)
  if(NOT EXISTS ${tarball})
    # Fetched into a staging folder and moved into the cache only once its checksum holds.
    set(staging ${QOV_DOWNLOAD_CACHE}/staging)
    file(REMOVE_RECURSE ${staging})
    file(MAKE_DIRECTORY ${staging})
    execute_process(
      COMMAND npm pack --silent --fetch-retries=0 --cache ${QOV_DOWNLOAD_CACHE}/npm
              figlet@${QOV_FIGLET_VERSION}
      WORKING_DIRECTORY ${staging}
      RESULT_VARIABLE npm_result
      OUTPUT_QUIET ERROR_QUIET)
    set(fetched ${staging}/figlet-${QOV_FIGLET_VERSION}.tgz)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS ${fetched})
      file(REMOVE_RECURSE ${staging})
      message(FATAL_ERROR " Could not fetch figlet@${QOV_FIGLET_VERSION} with npm pack (offline? pass -DQOV_FONT_FILE=/path/to/Doh.flf)")
    endif()
    file(SHA256 ${fetched} actual)
    if(NOT actual STREQUAL QOV_FIGLET_SHA256)
      file(REMOVE_RECURSE ${staging})
      message(FATAL_ERROR " figlet-${QOV_FIGLET_VERSION}.tgz from npm has SHA-256 ${actual}, expected ${QOV_FIGLET_SHA256}")
    endif()
    file(RENAME ${fetched} ${tarball})
    file(REMOVE_RECURSE ${staging})
  endif()
  set(QOV_BANNER_FONT ${QOV_DOWNLOAD_CACHE}/package/fonts/Doh.flf)
  if(NOT EXISTS ${QOV_BANNER_FONT})
    file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${QOV_DOWNLOAD_CACHE}
         PATTERNS package/fonts/Doh.flf)
  endif()
  qov_check_font(${QOV_BANNER_FONT} "The cached font")
endif()
# A font replaced after this configure is checked again before the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QOV_BANNER_FONT}")

# qov_banner_source(<variable>): a rule that renders the banner when the program is built; sets
# the variable to the generated source.
function(qov_banner_source variable)
  set(source ${CMAKE_BINARY_DIR}/generated/banner_rows.cc)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND qov_render_banner ${QOV_BANNER_FONT} qov ${source}
    DEPENDS qov_render_banner ${QOV_BANNER_FONT}
    COMMENT "Rendering the banner from ${QOV_BANNER_FONT}"
    VERBATIM)
  add_custom_target(qov_banner DEPENDS ${source})
  set(${variable} ${source} PARENT_SCOPE)
endfunction()
