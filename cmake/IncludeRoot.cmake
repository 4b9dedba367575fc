# Each layer's headers are reached as "layer/Header.h", and only by the targets that link the
# layer. A folder of the source tree cannot be put on the include path without the folders next
# to it, so every layer gets an include root of its own in the build tree, holding one link named
# after the layer that points at the layer's source folder. An include of a layer above then
# finds no such file and fails the build.
function(pelkarosh_include_root TARGET NAME FOLDER)
  set(ROOT ${PROJECT_BINARY_DIR}/include/${NAME})
  file(MAKE_DIRECTORY ${ROOT})
  file(CREATE_LINK ${FOLDER} ${ROOT}/${NAME} SYMBOLIC)
  target_include_directories(${TARGET} PUBLIC ${ROOT})
endfunction()
