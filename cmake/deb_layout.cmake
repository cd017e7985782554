# Run by CPack on the staged tree before it becomes the .deb: the zsh completion moves to where
# Debian's zsh looks for packaged completions.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/_qov")
foreach(file ${staged})
  get_filename_component(functions ${file} DIRECTORY)
  get_filename_component(zsh ${functions} DIRECTORY)
  file(MAKE_DIRECTORY ${zsh}/vendor-completions)
  file(RENAME ${file} ${zsh}/vendor-completions/_qov)
  file(GLOB left ${functions}/*)
  if(NOT left)
    file(REMOVE_RECURSE ${functions})
  endif()
endforeach()
