/*
 * Loads libICE and libSM once, on the first call, into one table of calls that every later call
 * copies out. A failure is kept with its reason and reported again on each call, so a missing
 * library costs one attempt per program run.
 */
#include "backend/x11/X11Private.h"

#include "system/SharedLibrary.h"

bool LoadSessionLibrary(TSessionLibrary& Into, std::string& Why) {
  struct TLoaded {
    TSessionLibrary Calls;
    std::string Why;
  };
  // A function-local static: the lambda runs only on the first call, and later calls reuse its
  // result.
  static const TLoaded Loaded = [] {
    TLoaded Result;
    TSessionLibrary& Calls = Result.Calls;
    TSharedLibrary Ice("libICE.so.6");
    Ice.Load("IceConnectionNumber", Calls.IceDescriptor);
    Ice.Load("IceProcessMessages", Calls.ProcessMessages);
    Ice.Load("IceSetIOErrorHandler", Calls.SetIOErrorHandler);
    Ice.Load("IceSetErrorHandler", Calls.SetIceErrorHandler);
    TSharedLibrary Sm("libSM.so.6");
    Sm.Load("SmcOpenConnection", Calls.OpenConnection);
    Sm.Load("SmcCloseConnection", Calls.CloseConnection);
    Sm.Load("SmcSetProperties", Calls.SetProperties);
    Sm.Load("SmcSaveYourselfDone", Calls.SaveYourselfDone);
    Sm.Load("SmcGetIceConnection", Calls.GetIceConnection);
    Sm.Load("SmcSetErrorHandler", Calls.SetErrorHandler);
    // Only the first failure's reason is kept, libICE's before libSM's.
    for (const TSharedLibrary* L : {&Ice, &Sm})
      if (!L->Complete() && Result.Why.empty())
        Result.Why = L->Failure();
    if (!Result.Why.empty()) {
      // On any failure the whole table is cleared, so a null OpenConnection alone marks failure
      // below.
      Calls = TSessionLibrary{};
      return Result;
    }
    Ice.Keep();
    Sm.Keep();
    return Result;
  }();
  // Why is set even on success, when it is left empty.
  Why = Loaded.Why;
  if (!Loaded.Calls.OpenConnection)
    return false;
  Into = Loaded.Calls;
  return true;
}
