# Third-party headers are seen only by the layer that owns them: Xlib and its extensions by the
# X11 backend, libwayland and xkbcommon by the Wayland backend, FreeType and fontconfig by text/, D-Bus by a11y/. They live in the system's include
# folder, which no compiler option takes away from a target, so every other target of the
# program gets folders searched before it that hold a header of the same name for each of them,
# one that stops the build and says whose header it is. tests/layers/ checks that it does.

find_path(PELKAROSH_XLIB_ROOT X11/Xlib.h HINTS ${X11_INCLUDE_DIRS})
find_path(PELKAROSH_FREETYPE_ROOT ft2build.h HINTS ${FREETYPE_INCLUDE_DIRS})
find_path(PELKAROSH_FONTCONFIG_ROOT fontconfig/fontconfig.h HINTS ${FONTCONFIG_INCLUDE_DIRS})
find_path(PELKAROSH_WAYLAND_ROOT wayland-client.h)
find_path(PELKAROSH_XKBCOMMON_ROOT xkbcommon/xkbcommon.h)

# Writes the stand-ins of one library's headers into build/forbidden/LIB: every header found
# under ROOT matching the patterns, and the names in NAMES whether installed or not.
function(pelkarosh_forbidden_headers LIB OWNER ROOT)
  cmake_parse_arguments(ARG "" "" "PATTERNS;NAMES" ${ARGN})
  set(HEADERS ${ARG_NAMES})
  if(ROOT)
    foreach(PATTERN ${ARG_PATTERNS})
      file(GLOB_RECURSE FOUND RELATIVE ${ROOT} ${ROOT}/${PATTERN})
      list(APPEND HEADERS ${FOUND})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES HEADERS)
  set(FOLDER ${PROJECT_BINARY_DIR}/forbidden/${LIB})
  foreach(HEADER ${HEADERS})
    file(CONFIGURE OUTPUT ${FOLDER}/${HEADER} CONTENT
         "#error \"<${HEADER}> is for ${OWNER} alone; other layers reach it through that layer's interface\"\n")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PELKAROSH_FORBIDDEN_LIBRARIES ${LIB})
endfunction()

pelkarosh_forbidden_headers(x11 "the X11 backend (backend_x11)" "${PELKAROSH_XLIB_ROOT}"
                            PATTERNS X11/*.h NAMES X11/Xlib.h X11/extensions/XShm.h)
pelkarosh_forbidden_headers(freetype "the text layer (text)" "${PELKAROSH_FREETYPE_ROOT}"
                            PATTERNS ft2build.h freetype/*.h NAMES ft2build.h)
pelkarosh_forbidden_headers(fontconfig "the text layer (text)" "${PELKAROSH_FONTCONFIG_ROOT}"
                            PATTERNS fontconfig/*.h NAMES fontconfig/fontconfig.h)
pelkarosh_forbidden_headers(wayland "the Wayland backend (backend_wayland)"
                            "${PELKAROSH_WAYLAND_ROOT}" PATTERNS wayland-*.h
                            NAMES wayland-client.h wayland-client-core.h)
pelkarosh_forbidden_headers(xkbcommon "the Wayland backend (backend_wayland)"
                            "${PELKAROSH_XKBCOMMON_ROOT}" PATTERNS xkbcommon/*.h
                            NAMES xkbcommon/xkbcommon.h)
pelkarosh_forbidden_headers(dbus "the accessibility bridge (a11y)" "" NAMES dbus/dbus.h)

# Says which of those libraries' headers TARGET may include (x11, wayland, xkbcommon, freetype,
# fontconfig, dbus).
function(pelkarosh_owns_headers TARGET)
  set_property(TARGET ${TARGET} APPEND PROPERTY PELKAROSH_OWNED_HEADERS ${ARGN})
endfunction()

# Gives every target made in the calling folder and the folders below it the stand-ins of the
# headers it does not own, once. Called at the end of each folder of the program (platform/,
# controls/, app/), so a target added there later, or in a new folder below, is covered without
# a line of its own.
function(pelkarosh_guard_third_party_headers)
  set(FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 0)
    set(FOLDER ${ARGV0})
  endif()
  get_property(LIBRARIES GLOBAL PROPERTY PELKAROSH_FORBIDDEN_LIBRARIES)
  get_property(TARGETS DIRECTORY ${FOLDER} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(TARGET ${TARGETS})
    get_target_property(TYPE ${TARGET} TYPE)
    get_target_property(GUARDED ${TARGET} PELKAROSH_HEADERS_GUARDED)
    if(GUARDED OR NOT TYPE MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    set_property(TARGET ${TARGET} PROPERTY PELKAROSH_HEADERS_GUARDED TRUE)
    get_target_property(OWNED ${TARGET} PELKAROSH_OWNED_HEADERS)
    foreach(LIB ${LIBRARIES})
      if(NOT LIB IN_LIST OWNED)
        target_include_directories(${TARGET} BEFORE PRIVATE ${PROJECT_BINARY_DIR}/forbidden/${LIB})
      endif()
    endforeach()
  endforeach()
  get_property(BELOW DIRECTORY ${FOLDER} PROPERTY SUBDIRECTORIES)
  foreach(SUBFOLDER ${BELOW})
    pelkarosh_guard_third_party_headers(${SUBFOLDER})
  endforeach()
endfunction()
