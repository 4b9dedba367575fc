# Links TARGET with this compiler's own default linker script, changed in one place: the code
# sections that LIST names come first in .text, so that the code the program runs at start-up
# lies together (tools/startup-order.py says why). The list stays inside .text, where debuggers
# and valgrind look for functions. With a linker whose default script cannot be read this way
# the target is linked as usual.
function(pelkarosh_startup_order TARGET LIST)
  set(Probe ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}-script-probe)
  file(WRITE ${Probe}.cpp "int main() {}\n")
  separate_arguments(LinkerFlags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${LinkerFlags} ${Probe}.cpp -Wl,--verbose
                          -o ${Probe}
                  OUTPUT_VARIABLE Verbose ERROR_QUIET RESULT_VARIABLE Failed)
  set(TextStart "  .text           :\n  {\n")
  if(NOT Failed AND Verbose MATCHES "\n=+\n(.*\n)=+\n")
    set(Script "${CMAKE_MATCH_1}")
    string(FIND "${Script}" "${TextStart}" At)
  endif()
  if(Failed OR NOT DEFINED At OR At EQUAL -1)
    message(STATUS "${TARGET}: no default linker script to order the start-up code in")
    return()
  endif()
  string(REPLACE "${TextStart}" "${TextStart}    INCLUDE \"${LIST}\"\n" Script "${Script}")
  set(Output ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}.ld)
  file(WRITE ${Output}.new "${Script}")
  file(COPY_FILE ${Output}.new ${Output} ONLY_IF_DIFFERENT)
  target_link_options(${TARGET} PRIVATE -Wl,-T,${Output})
  set_property(TARGET ${TARGET} APPEND PROPERTY LINK_DEPENDS ${LIST} ${Output})
endfunction()
