#pragma once
// Only the X11 backend includes this, after Xlib (X11Private.h).
#include <string>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

// The X session management calls of libSM and of libICE, which carries its messages, opened at
// run time. They are needed only when a session manager runs (SESSION_MANAGER is set), and only
// once the first frame is on the screen, so neither library is mapped before that frame.
struct TSessionLibrary {
  decltype(&SmcOpenConnection) OpenConnection = nullptr;
  decltype(&SmcCloseConnection) CloseConnection = nullptr;
  decltype(&SmcSetProperties) SetProperties = nullptr;
  decltype(&SmcSaveYourselfDone) SaveYourselfDone = nullptr;
  decltype(&SmcGetIceConnection) GetIceConnection = nullptr;
  decltype(&SmcSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&IceConnectionNumber) IceDescriptor = nullptr;
  decltype(&IceProcessMessages) ProcessMessages = nullptr;
  decltype(&IceSetIOErrorHandler) SetIOErrorHandler = nullptr;
  decltype(&IceSetErrorHandler) SetIceErrorHandler = nullptr;
};

// Opens libSM and libICE once per process and fills Into with their calls; false, with Into left
// empty and Why saying what failed, when a library or one of the calls is missing.
bool LoadSessionLibrary(TSessionLibrary& Into, std::string& Why);
