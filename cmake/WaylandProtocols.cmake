# Wayland protocols turned into C at build time by wayland-scanner, from the XML files Debian
# installs (libwayland-dev: the core protocol; wayland-protocols: the rest). Each protocol gives a
# client header, with an inline function for each request, and its interface tables.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_check_modules(WAYLAND_SCANNER_PC REQUIRED wayland-scanner)
pkg_get_variable(WAYLAND_CORE_DIR wayland-scanner pkgdatadir)

# Adds to TARGET the client header and the interface tables of each XML file (a path relative to
# wayland-protocols' folder, or absolute); the headers go to a folder of the target's own, which
# only the target sees.
function(pelkarosh_wayland_protocols TARGET)
  pelkarosh_wayland_protocol_code(${TARGET} client ${ARGN})
endfunction()

# The same for a compositor (the tests' own): the server header of each XML file.
function(pelkarosh_wayland_server_protocols TARGET)
  pelkarosh_wayland_protocol_code(${TARGET} server ${ARGN})
endfunction()

function(pelkarosh_wayland_protocol_code TARGET SIDE)
  set(OUT ${CMAKE_CURRENT_BINARY_DIR}/protocols-${TARGET})
  file(MAKE_DIRECTORY ${OUT})
  foreach(XML ${ARGN})
    if(NOT IS_ABSOLUTE ${XML})
      set(XML ${WAYLAND_PROTOCOLS_DIR}/${XML})
    endif()
    get_filename_component(NAME ${XML} NAME_WE)
    add_custom_command(
      OUTPUT ${OUT}/${NAME}-${SIDE}-protocol.h ${OUT}/${NAME}-protocol.c
      COMMAND ${WAYLAND_SCANNER} ${SIDE}-header ${XML} ${OUT}/${NAME}-${SIDE}-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${XML} ${OUT}/${NAME}-protocol.c
      DEPENDS ${XML}
      COMMENT "Generating the Wayland protocol ${NAME} (${SIDE})")
    target_sources(${TARGET} PRIVATE ${OUT}/${NAME}-${SIDE}-protocol.h ${OUT}/${NAME}-protocol.c)
    # Generated code: not ours to warn about.
    set_source_files_properties(${OUT}/${NAME}-protocol.c PROPERTIES COMPILE_OPTIONS -w)
  endforeach()
  target_include_directories(${TARGET} PRIVATE ${OUT})
endfunction()
