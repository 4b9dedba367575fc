# The Debian package: `make deb` runs CPack's DEB generator on a Release build. It holds what
# the install rules put in place, the manual page, and the copyright file and changelog that
# Debian's policy asks of every package.

# Who answers for the package: its Maintainer field and the changelog's sign-off. A distributor
# sets their own contact here. The address under .invalid, a top-level domain reserved for names
# that never resolve, says that no real one has been chosen yet.
set(PELKAROSH_MAINTAINER "The Pelkarosh developers <dev@pelkarosh.invalid>"
    CACHE STRING "The Debian package's maintainer, as Name <address>")

# The manual page, compressed the way Debian wants it: the highest level, and no name or time
# stamp in the gzip header, so that the same page always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PELKAROSH_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/pelkarosh.1.gz)
add_custom_command(
  OUTPUT ${PELKAROSH_MAN_PAGE}
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/data/pelkarosh.1 > ${PELKAROSH_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/pelkarosh.1
  COMMENT "Compressing the manual page")

# The changelog carries the version from project() and the release date, written the way
# Debian's changelogs write dates.
execute_process(
  COMMAND date -u -R -d ${PELKAROSH_RELEASE_DATE}
  OUTPUT_VARIABLE PELKAROSH_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)
set(PELKAROSH_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${PELKAROSH_CHANGELOG}
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${PELKAROSH_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_docs ALL DEPENDS ${PELKAROSH_MAN_PAGE} ${PELKAROSH_CHANGELOG})

# Everything the install rules put into the package; `make deb` builds just these.
add_custom_target(package_contents)
add_dependencies(package_contents pelkarosh app_icon package_docs)

install(FILES ${PELKAROSH_MAN_PAGE} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PELKAROSH_CHANGELOG}
        DESTINATION share/doc/pelkarosh)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelkarosh)
set(CPACK_PACKAGE_VENDOR "The Pelkarosh developers")
set(CPACK_PACKAGE_CONTACT ${PELKAROSH_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small window with two XP-style push buttons")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Pelkarosh shows one fixed, dialog-framed window with two custom-drawn push\n"
    "buttons in an XP style: gradient faces, a rounded dark blue outline, an\n"
    "orange frame under the mouse and a blue frame with a dotted focus rectangle\n"
    "on the focused button. The buttons follow the mouse, the keyboard and the\n"
    "focus as a desktop push button does.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the program itself, through dpkg-shlibdeps; the window's font files are
# opened at run time, where no linker sees them, and so are FreeType, which draws the characters
# the bitmap fonts lack (from the Unicode face fonts-wine ships beside them), libX11, opened when
# the program connects to an X server, libXext, whose shared-memory calls take the frames once
# the first one is on the screen, libSM and libICE, through which a session manager's logout
# ends the program, and libwayland-client, libwayland-cursor and libxkbcommon, opened when the
# program connects to a Wayland compositor.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wine, libfreetype6, libx11-6, libxext6, libsm6, libice6, libwayland-client0, libwayland-cursor0, libxkbcommon0")
# fontconfig is opened at run time, and only for a font that is not one of fonts-wine's files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libfontconfig1)
include(CPack)
