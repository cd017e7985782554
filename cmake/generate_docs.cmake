# Writes the man page and the completion scripts with the freshly built program, so that they
# never drift from its command tree. Run as: cmake -DQOV=<binary> -DOUT=<dir> -P generate_docs.cmake
#
# The program runs with a private HOME and no location variables: the man page shows flag
# defaults, and some come from the settings, which must not be the builder's own.
set(home ${OUT}/home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
set(ENV{HOME} ${home})
foreach(variable qov_SETTINGS_LOCATION qov_ALIAS_CONFIG_LOCATION qov_ALIAS_RC_LOCATION NO_COLOR)
  unset(ENV{${variable}})
endforeach()

# Each file is written beside its place and renamed, so a failed step leaves no half file.
function(generate output)
  execute_process(COMMAND ${QOV} ${ARGN} OUTPUT_FILE ${output}.tmp ERROR_VARIABLE err
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT err STREQUAL "")
    file(REMOVE ${output}.tmp)
    message(FATAL_ERROR "qov ${ARGN} failed (${result}): ${err}")
  endif()
  file(RENAME ${output}.tmp ${output})
endfunction()

generate(${OUT}/qov.1 __manpage)
generate(${OUT}/qov.bash completion bash)
generate(${OUT}/_qov completion zsh)
generate(${OUT}/qov.fish completion fish)
# Compressed as Debian's policy asks (-n: no name or time stamp, so the bytes are reproducible).
execute_process(COMMAND gzip -9n -c ${OUT}/qov.1 OUTPUT_FILE ${OUT}/qov.1.gz.tmp
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip of ${OUT}/qov.1 failed")
endif()
file(RENAME ${OUT}/qov.1.gz.tmp ${OUT}/qov.1.gz)
file(REMOVE_RECURSE ${home})
