#include "backend/x11/X11Private.h"

#include "system/SharedLibrary.h"

bool LoadShmLibrary(TShmLibrary& Into) {
  static const TShmLibrary Loaded = [] {
    TShmLibrary Calls;
    TSharedLibrary Library("libXext.so.6");
    Library.Load("XShmQueryVersion", Calls.QueryVersion);
    Library.Load("XShmCreateImage", Calls.CreateImage);
    Library.Load("XShmAttach", Calls.Attach);
    Library.Load("XShmDetach", Calls.Detach);
    Library.Load("XShmPutImage", Calls.PutImage);
    Library.Load("XShmGetImage", Calls.GetImage);
    if (!Library.Complete())
      return TShmLibrary{};
    Library.Keep();
    return Calls;
  }();
  if (!Loaded.QueryVersion)
    return false;
  Into = Loaded;
  return true;
}
