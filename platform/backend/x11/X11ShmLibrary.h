#pragma once
// Only the X11 backend includes this, after Xlib (X11Private.h).

// The MIT-SHM calls of libXext, opened at run time. The program asks whether the server shares
// memory only once its first frame is on the screen, so the library is not mapped and relocated
// before that frame (nor ever, on a server that cannot share memory with us).
struct TShmLibrary {
  decltype(&XShmQueryVersion) QueryVersion = nullptr;
  decltype(&XShmCreateImage) CreateImage = nullptr;
  decltype(&XShmAttach) Attach = nullptr;
  decltype(&XShmDetach) Detach = nullptr;
  decltype(&XShmPutImage) PutImage = nullptr;
  decltype(&XShmGetImage) GetImage = nullptr;
};

// Opens libXext once per process and fills Into with its calls; false, with Into left empty,
// when the library or one of the calls is missing (frames then go in the requests).
bool LoadShmLibrary(TShmLibrary& Into);
