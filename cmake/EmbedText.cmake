# Writes a C++ source defining a NUL-terminated char array with the bytes of a text file.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=Name -P EmbedText.cmake
file(READ "${INPUT}" CONTENT HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," BYTES "${CONTENT}")
file(WRITE "${OUTPUT}" "extern const char ${SYMBOL}[] = {${BYTES} 0};\n")
