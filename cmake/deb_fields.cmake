# Run by CPack on each finished .deb: adds the Static-Built-Using field, which CPack cannot
# write, by unpacking the package with dpkg-deb and building it again with the field added.
foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$" OR CPACK_QOV_STATIC_BUILT_USING STREQUAL "")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  # The field joins the one paragraph: CPack ends it with a blank line, which would start another.
  file(READ ${tree}/DEBIAN/control control)
  string(STRIP "${control}" control)
  file(WRITE ${tree}/DEBIAN/control
       "${control}\nStatic-Built-Using: ${CPACK_QOV_STATIC_BUILT_USING}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${deb}.tmp
                  OUTPUT_QUIET RESULT_VARIABLE result)
  file(REMOVE_RECURSE ${tree})
  if(NOT result EQUAL 0)
    file(REMOVE ${deb}.tmp)
    message(FATAL_ERROR "dpkg-deb -b for ${deb} failed")
  endif()
  file(RENAME ${deb}.tmp ${deb})
endforeach()
