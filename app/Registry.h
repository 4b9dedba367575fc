#pragma once

// Makes known what the program looks up by name: the component classes its form definitions
// name, and the main icon that the application draws after the first frame. Called first thing
// in main, so that what is registered does not hang on which objects the linker happens to keep.
void RegisterProgram();
