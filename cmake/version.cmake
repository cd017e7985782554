# The program's version and date, written at every build into a source file (and a text file for
# CPack), each replaced only when its text changes, so that an unchanged tree rebuilds nothing.
# Built from a git checkout, the version is the project's followed by the checkout's
# description (0.1.0+git64b7cd5, .dirty with uncommitted changes) and the date is the last
# commit's; otherwise the project's version alone, dated SOURCE_DATE_EPOCH or today.
# Run as: cmake -DSOURCE_DIR=<dir> -DVERSION=<x.y.z> -DOUT_SOURCE=<file> -DOUT_TEXT=<file> -P version.cmake
set(version ${VERSION})
string(TIMESTAMP date "%Y-%m-%d" UTC)
find_program(GIT git)
if(GIT)
  # Only a checkout of this very tree counts, not one that merely contains it.
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE not_checkout)
  if(NOT not_checkout)
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${SOURCE_DIR} source)
  endif()
  if(NOT not_checkout AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --tags --always --dirty=.dirty
                    OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd --date=format:%Y-%m-%d
                    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A Debian version may hold letters, digits, '.', '+' and '~' (no '-': it would start the
    # Debian revision), so the package carries the same version as the program.
    string(REGEX REPLACE "[^A-Za-z0-9.+~]" "." description "${description}")
    if(description)
      set(version "${VERSION}+git${description}")
    endif()
    if(commit_date)
      set(date ${commit_date})
    endif()
  endif()
endif()

function(write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file}.tmp "${text}")
  file(RENAME ${file}.tmp ${file})
endfunction()

write_if_changed(${OUT_SOURCE} "// Written by cmake/version.cmake at build time.
#include \"cmd/version.h\"

namespace qov::cmd {

const char* Version() { return \"${version}\"; }
const char* VersionDate() { return \"${date}\"; }

}  // namespace qov::cmd
")
write_if_changed(${OUT_TEXT} "${version}\n")
