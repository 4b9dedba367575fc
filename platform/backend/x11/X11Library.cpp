// The X11 backend: libX11, opened at run time.
#include "backend/x11/X11Private.h"

#include "system/SharedLibrary.h"

namespace x11 {

// The one table that every Xlib call in the backend goes through, by way of the macros of
// X11Library.h. Its pointers are null until LoadXlib succeeds, so any X call made before that
// calls a null pointer.
TXlib gXlib;

// LoadOnce gets the library's file name, the binding mode and a function that fills a TXlib from
// the opened library. Why is handed on to it unchanged, and this function adds only the copy into
// gXlib.
bool LoadXlib(std::string& Why) {
  // Bound lazily, as the dynamic loader binds a linked library: binding all of libX11 and
  // libxcb at the open takes some 0.07 ms more, for the few dozen calls the backend makes.
  const TXlib* Loaded = LoadOnce<TXlib>(
      "libX11.so.6", TSharedLibrary::TBinding::Lazy, nullptr,
      [](TSharedLibrary& L, TXlib& T) {
        // Each string is the exported symbol, and each field's type comes from that function's
        // Xlib declaration. A function added to TXlib needs a line here as well as a macro in the
        // header; without the line its pointer stays null and the first call through it calls a
        // null pointer.
        L.Load("XAllocSizeHints", T.AllocSizeHints);
        L.Load("XAllocWMHints", T.AllocWMHints);
        L.Load("XChangeProperty", T.ChangeProperty);
        L.Load("XCloseDisplay", T.CloseDisplay);
        L.Load("XCloseIM", T.CloseIM);
        L.Load("XCreateColormap", T.CreateColormap);
        L.Load("XCreateGC", T.CreateGC);
        L.Load("XCreateIC", T.CreateIC);
        L.Load("XCreateImage", T.CreateImage);
        L.Load("XCreatePixmap", T.CreatePixmap);
        L.Load("XCreateWindow", T.CreateWindow);
        L.Load("XDeleteProperty", T.DeleteProperty);
        L.Load("XDestroyIC", T.DestroyIC);
        L.Load("XDestroyWindow", T.DestroyWindow);
        L.Load("XEventsQueued", T.EventsQueued);
        L.Load("XFillRectangle", T.FillRectangle);
        L.Load("XFillRectangles", T.FillRectangles);
        L.Load("XFilterEvent", T.FilterEvent);
        L.Load("XFlush", T.Flush);
        L.Load("XFree", T.Free);
        L.Load("XFreeColormap", T.FreeColormap);
        L.Load("XFreeGC", T.FreeGC);
        L.Load("XFreePixmap", T.FreePixmap);
        L.Load("XGetErrorText", T.GetErrorText);
        L.Load("XGetICValues", T.GetICValues);
        L.Load("XGetIMValues", T.GetIMValues);
        L.Load("XGetInputFocus", T.GetInputFocus);
        L.Load("XGetSelectionOwner", T.GetSelectionOwner);
        L.Load("XGetVisualInfo", T.GetVisualInfo);
        L.Load("XGetWindowProperty", T.GetWindowProperty);
        L.Load("XInternAtom", T.InternAtom);
        L.Load("XInternAtoms", T.InternAtoms);
        L.Load("XKeysymToKeycode", T.KeysymToKeycode);
        L.Load("XListPixmapFormats", T.ListPixmapFormats);
        L.Load("XLookupKeysym", T.LookupKeysym);
        L.Load("XLookupString", T.LookupString);
        L.Load("XMapRaised", T.MapRaised);
        L.Load("XMoveResizeWindow", T.MoveResizeWindow);
        L.Load("XNextEvent", T.NextEvent);
        L.Load("XOpenDisplay", T.OpenDisplay);
        L.Load("XOpenIM", T.OpenIM);
        L.Load("XPeekEvent", T.PeekEvent);
        L.Load("XPending", T.Pending);
        L.Load("XPutImage", T.PutImage);
        L.Load("XQueryExtension", T.QueryExtension);
        L.Load("XRefreshKeyboardMapping", T.RefreshKeyboardMapping);
        L.Load("XResourceManagerString", T.ResourceManagerString);
        L.Load("XSelectInput", T.SelectInput);
        L.Load("XSendEvent", T.SendEvent);
        L.Load("XSetClassHint", T.SetClassHint);
        L.Load("XSetErrorHandler", T.SetErrorHandler);
        L.Load("XSetForeground", T.SetForeground);
        L.Load("XSetICFocus", T.SetICFocus);
        L.Load("XSetIMValues", T.SetIMValues);
        L.Load("XSetInputFocus", T.SetInputFocus);
        L.Load("XSetLocaleModifiers", T.SetLocaleModifiers);
        L.Load("XSetTextProperty", T.SetTextProperty);
        L.Load("XSetTransientForHint", T.SetTransientForHint);
        L.Load("XSetWMHints", T.SetWMHints);
        L.Load("XSetWMNormalHints", T.SetWMNormalHints);
        L.Load("XSetWMProtocols", T.SetWMProtocols);
        L.Load("XSupportsLocale", T.SupportsLocale);
        L.Load("XUnsetICFocus", T.UnsetICFocus);
        L.Load("XSync", T.Sync);
        L.Load("XTranslateCoordinates", T.TranslateCoordinates);
        L.Load("XVisualIDFromVisual", T.VisualIDFromVisual);
        // The Xkb and Xutf8 entry points are exported by libX11 itself, so they come from this
        // same library and no other library is opened for them.
        L.Load("XkbSetDetectableAutoRepeat", T.KbSetDetectableAutoRepeat);
        L.Load("Xutf8LookupString", T.Utf8LookupString);
        L.Load("Xutf8TextListToTextProperty", T.Utf8TextListToTextProperty);
      },
      Why);
  // On failure gXlib is left untouched, and the caller learns the reason only from what LoadOnce
  // wrote into Why.
  if (!Loaded)
    return false;
  // The whole table is copied, so later calls read gXlib directly and not through the pointer
  // LoadOnce returned.
  gXlib = *Loaded;
  return true;
}

} // namespace x11
