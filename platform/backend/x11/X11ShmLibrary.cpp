/*
 * Loads the MIT-SHM calls of libXext through LoadOnce, whose lambda binds each named symbol into
 * the table, and copies the loaded table into the caller's.
 */
#include "backend/x11/X11Private.h"

#include "system/SharedLibrary.h"

bool LoadShmLibrary(TShmLibrary& Into) {
  std::string Why; // without it the frames go in the requests, as for a remote server
  const TShmLibrary* Loaded = LoadOnce<TShmLibrary>(
      "libXext.so.6", TSharedLibrary::TBinding::Now, nullptr,
      [](TSharedLibrary& Library, TShmLibrary& Calls) {
        Library.Load("XShmQueryVersion", Calls.QueryVersion);
        Library.Load("XShmCreateImage", Calls.CreateImage);
        Library.Load("XShmAttach", Calls.Attach);
        Library.Load("XShmDetach", Calls.Detach);
        Library.Load("XShmPutImage", Calls.PutImage);
        Library.Load("XShmGetImage", Calls.GetImage);
      },
      Why);
  // The reason in Why goes unused; the caller only learns that shared memory is unavailable.
  if (!Loaded)
    return false;
  // Into gets its own copy of the loaded calls.
  Into = *Loaded;
  return true;
}
