# Client code for a Wayland protocol the toolkit does not speak: wayland-scanner
# turns the protocol's XML into a header and C code in the calling folder's
# build tree, regenerated when the XML changes.
#   tq580_wayland_client_protocol(<xml> <sources-var> <include-dir-var>)
# sets <sources-var> to the header and the C file (a target lists them among
# its sources) and <include-dir-var> to the folder to add to its include path.
function(tq580_wayland_client_protocol xml sources_var dir_var)
  pkg_get_variable(scanner wayland-scanner wayland_scanner)
  if(NOT scanner)
    find_program(TQ580_WAYLAND_SCANNER wayland-scanner REQUIRED)
    set(scanner ${TQ580_WAYLAND_SCANNER})
  endif()
  get_filename_component(protocol ${xml} NAME_WLE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/protocol)
  file(MAKE_DIRECTORY ${generated})
  set(header ${generated}/${protocol}-client-protocol.h)
  set(code ${generated}/${protocol}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${scanner} client-header ${xml} ${header}
    COMMAND ${scanner} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the ${protocol} client code")
  set(${sources_var} ${header} ${code} PARENT_SCOPE)
  set(${dir_var} ${generated} PARENT_SCOPE)
endfunction()
