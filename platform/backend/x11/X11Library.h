/*
 * Routes every libX11 call the backend makes through a table of function pointers that is filled
 * at run time. TXlib holds one pointer per Xlib function, each typed by decltype of that
 * function's own declaration, so a pointer can hold only a function of exactly that signature.
 * LoadXlib fills the single instance gXlib, and the function-like macros at the end rewrite each
 * call written with an Xlib name, such as XFlush(FDisplay), into a call through gXlib. The order
 * is fixed: Xlib's headers come first so that the decltypes name their declarations, then the
 * struct, then the macros, because any declaration of one of these names after the macros would
 * itself be rewritten into a call. No call through the macros works until LoadXlib has returned
 * true.
 */
#pragma once
// Only the X11 backend includes this, after Xlib (X11Private.h).
//
// libX11 is opened at run time, when the program is to show its windows on an X server, so that
// a start on Wayland maps and relocates neither it nor the libraries it needs (libxcb, libXau,
// libXdmcp and theirs). Its functions are called through the table below; the macros at the
// end give each call in the backend's files its own Xlib name. A few of Xlib's "functions"
// (XDestroyImage, XGetPixel, XPutPixel, DisplayString, ...) are macros of its own headers that
// reach through the structures the library filled, and need no entry here.
#include <string>

namespace x11 {

// The assignment in LoadXlib copies this struct whole. Every field starts as nullptr, so a default
// TXlib, like gXlib before a successful load, holds no callable function. Each field name is the
// Xlib name with its leading X dropped and its next letter capitalized, which keeps the fields
// apart from the macro names defined below.
struct TXlib {
  // decltype of the function's address gives the exact pointer type, parameters included. The
  // pointer set from the library's symbol is therefore called with the same argument checks that
  // the Xlib prototype imposes at compile time.
  decltype(&XAllocSizeHints) AllocSizeHints = nullptr;
  decltype(&XAllocWMHints) AllocWMHints = nullptr;
  decltype(&XChangeProperty) ChangeProperty = nullptr;
  decltype(&XCloseDisplay) CloseDisplay = nullptr;
  decltype(&XCloseIM) CloseIM = nullptr;
  decltype(&XCreateColormap) CreateColormap = nullptr;
  decltype(&XCreateGC) CreateGC = nullptr;
  decltype(&XCreateIC) CreateIC = nullptr;
  decltype(&XCreateImage) CreateImage = nullptr;
  decltype(&XCreatePixmap) CreatePixmap = nullptr;
  decltype(&XCreateWindow) CreateWindow = nullptr;
  decltype(&XDeleteProperty) DeleteProperty = nullptr;
  decltype(&XDestroyIC) DestroyIC = nullptr;
  decltype(&XDestroyWindow) DestroyWindow = nullptr;
  decltype(&XEventsQueued) EventsQueued = nullptr;
  decltype(&XFillRectangle) FillRectangle = nullptr;
  decltype(&XFillRectangles) FillRectangles = nullptr;
  decltype(&XFilterEvent) FilterEvent = nullptr;
  decltype(&XFlush) Flush = nullptr;
  decltype(&XFree) Free = nullptr;
  decltype(&XFreeColormap) FreeColormap = nullptr;
  decltype(&XFreeGC) FreeGC = nullptr;
  decltype(&XFreePixmap) FreePixmap = nullptr;
  decltype(&XGetErrorText) GetErrorText = nullptr;
  decltype(&XGetICValues) GetICValues = nullptr;
  decltype(&XGetIMValues) GetIMValues = nullptr;
  decltype(&XGetInputFocus) GetInputFocus = nullptr;
  decltype(&XGetSelectionOwner) GetSelectionOwner = nullptr;
  decltype(&XGetVisualInfo) GetVisualInfo = nullptr;
  decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XInternAtoms) InternAtoms = nullptr;
  decltype(&XKeysymToKeycode) KeysymToKeycode = nullptr;
  decltype(&XListPixmapFormats) ListPixmapFormats = nullptr;
  decltype(&XLookupKeysym) LookupKeysym = nullptr;
  decltype(&XLookupString) LookupString = nullptr;
  decltype(&XMapRaised) MapRaised = nullptr;
  decltype(&XMoveResizeWindow) MoveResizeWindow = nullptr;
  decltype(&XNextEvent) NextEvent = nullptr;
  decltype(&XOpenDisplay) OpenDisplay = nullptr;
  decltype(&XOpenIM) OpenIM = nullptr;
  decltype(&XPeekEvent) PeekEvent = nullptr;
  decltype(&XPending) Pending = nullptr;
  decltype(&XPutImage) PutImage = nullptr;
  decltype(&XQueryExtension) QueryExtension = nullptr;
  decltype(&XRefreshKeyboardMapping) RefreshKeyboardMapping = nullptr;
  decltype(&XResourceManagerString) ResourceManagerString = nullptr;
  decltype(&XSelectInput) SelectInput = nullptr;
  decltype(&XSendEvent) SendEvent = nullptr;
  decltype(&XSetClassHint) SetClassHint = nullptr;
  decltype(&XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&XSetForeground) SetForeground = nullptr;
  decltype(&XSetICFocus) SetICFocus = nullptr;
  decltype(&XSetIMValues) SetIMValues = nullptr;
  decltype(&XSetInputFocus) SetInputFocus = nullptr;
  decltype(&XSetLocaleModifiers) SetLocaleModifiers = nullptr;
  decltype(&XSetTextProperty) SetTextProperty = nullptr;
  decltype(&XSetTransientForHint) SetTransientForHint = nullptr;
  decltype(&XSetWMHints) SetWMHints = nullptr;
  decltype(&XSetWMNormalHints) SetWMNormalHints = nullptr;
  decltype(&XSetWMProtocols) SetWMProtocols = nullptr;
  decltype(&XSupportsLocale) SupportsLocale = nullptr;
  decltype(&XUnsetICFocus) UnsetICFocus = nullptr;
  decltype(&XSync) Sync = nullptr;
  decltype(&XTranslateCoordinates) TranslateCoordinates = nullptr;
  decltype(&XVisualIDFromVisual) VisualIDFromVisual = nullptr;
  // Here the Xlib name has a lowercase letter after its X, and the field capitalizes it:
  // XkbSetDetectableAutoRepeat becomes KbSetDetectableAutoRepeat, just as Xutf8LookupString
  // becomes Utf8LookupString below.
  decltype(&XkbSetDetectableAutoRepeat) KbSetDetectableAutoRepeat = nullptr;
  decltype(&Xutf8LookupString) Utf8LookupString = nullptr;
  decltype(&Xutf8TextListToTextProperty) Utf8TextListToTextProperty = nullptr;
};

// Filled by LoadXlib, once per process; empty before.
extern TXlib gXlib;

// Opens libX11 (once per process) and fills gXlib; on failure returns false and sets Why to one
// line saying what failed.
bool LoadXlib(std::string& Why);

} // namespace x11

// Each macro is function-like and passes all its arguments unchanged as __VA_ARGS__, and the outer
// parentheses keep the call a single expression wherever it appears. Only a name followed by a
// parenthesis is rewritten. A bare name, as in &XFree handed over as a callback, still names
// Xlib's own function and not the table's pointer.
#define XAllocSizeHints(...) (::x11::gXlib.AllocSizeHints(__VA_ARGS__))
#define XAllocWMHints(...) (::x11::gXlib.AllocWMHints(__VA_ARGS__))
#define XChangeProperty(...) (::x11::gXlib.ChangeProperty(__VA_ARGS__))
#define XCloseDisplay(...) (::x11::gXlib.CloseDisplay(__VA_ARGS__))
#define XCloseIM(...) (::x11::gXlib.CloseIM(__VA_ARGS__))
#define XCreateColormap(...) (::x11::gXlib.CreateColormap(__VA_ARGS__))
#define XCreateGC(...) (::x11::gXlib.CreateGC(__VA_ARGS__))
#define XCreateIC(...) (::x11::gXlib.CreateIC(__VA_ARGS__))
#define XCreateImage(...) (::x11::gXlib.CreateImage(__VA_ARGS__))
#define XCreatePixmap(...) (::x11::gXlib.CreatePixmap(__VA_ARGS__))
#define XCreateWindow(...) (::x11::gXlib.CreateWindow(__VA_ARGS__))
#define XDeleteProperty(...) (::x11::gXlib.DeleteProperty(__VA_ARGS__))
#define XDestroyIC(...) (::x11::gXlib.DestroyIC(__VA_ARGS__))
#define XDestroyWindow(...) (::x11::gXlib.DestroyWindow(__VA_ARGS__))
#define XEventsQueued(...) (::x11::gXlib.EventsQueued(__VA_ARGS__))
#define XFillRectangle(...) (::x11::gXlib.FillRectangle(__VA_ARGS__))
#define XFillRectangles(...) (::x11::gXlib.FillRectangles(__VA_ARGS__))
#define XFilterEvent(...) (::x11::gXlib.FilterEvent(__VA_ARGS__))
#define XFlush(...) (::x11::gXlib.Flush(__VA_ARGS__))
#define XFree(...) (::x11::gXlib.Free(__VA_ARGS__))
#define XFreeColormap(...) (::x11::gXlib.FreeColormap(__VA_ARGS__))
#define XFreeGC(...) (::x11::gXlib.FreeGC(__VA_ARGS__))
#define XFreePixmap(...) (::x11::gXlib.FreePixmap(__VA_ARGS__))
#define XGetErrorText(...) (::x11::gXlib.GetErrorText(__VA_ARGS__))
#define XGetICValues(...) (::x11::gXlib.GetICValues(__VA_ARGS__))
#define XGetIMValues(...) (::x11::gXlib.GetIMValues(__VA_ARGS__))
#define XGetInputFocus(...) (::x11::gXlib.GetInputFocus(__VA_ARGS__))
#define XGetSelectionOwner(...) (::x11::gXlib.GetSelectionOwner(__VA_ARGS__))
#define XGetVisualInfo(...) (::x11::gXlib.GetVisualInfo(__VA_ARGS__))
#define XGetWindowProperty(...) (::x11::gXlib.GetWindowProperty(__VA_ARGS__))
#define XInternAtom(...) (::x11::gXlib.InternAtom(__VA_ARGS__))
#define XInternAtoms(...) (::x11::gXlib.InternAtoms(__VA_ARGS__))
#define XKeysymToKeycode(...) (::x11::gXlib.KeysymToKeycode(__VA_ARGS__))
#define XListPixmapFormats(...) (::x11::gXlib.ListPixmapFormats(__VA_ARGS__))
#define XLookupKeysym(...) (::x11::gXlib.LookupKeysym(__VA_ARGS__))
#define XLookupString(...) (::x11::gXlib.LookupString(__VA_ARGS__))
#define XMapRaised(...) (::x11::gXlib.MapRaised(__VA_ARGS__))
#define XMoveResizeWindow(...) (::x11::gXlib.MoveResizeWindow(__VA_ARGS__))
#define XNextEvent(...) (::x11::gXlib.NextEvent(__VA_ARGS__))
#define XOpenDisplay(...) (::x11::gXlib.OpenDisplay(__VA_ARGS__))
#define XOpenIM(...) (::x11::gXlib.OpenIM(__VA_ARGS__))
#define XPeekEvent(...) (::x11::gXlib.PeekEvent(__VA_ARGS__))
#define XPending(...) (::x11::gXlib.Pending(__VA_ARGS__))
#define XPutImage(...) (::x11::gXlib.PutImage(__VA_ARGS__))
#define XQueryExtension(...) (::x11::gXlib.QueryExtension(__VA_ARGS__))
#define XRefreshKeyboardMapping(...) (::x11::gXlib.RefreshKeyboardMapping(__VA_ARGS__))
#define XResourceManagerString(...) (::x11::gXlib.ResourceManagerString(__VA_ARGS__))
#define XSelectInput(...) (::x11::gXlib.SelectInput(__VA_ARGS__))
#define XSendEvent(...) (::x11::gXlib.SendEvent(__VA_ARGS__))
#define XSetClassHint(...) (::x11::gXlib.SetClassHint(__VA_ARGS__))
#define XSetErrorHandler(...) (::x11::gXlib.SetErrorHandler(__VA_ARGS__))
#define XSetForeground(...) (::x11::gXlib.SetForeground(__VA_ARGS__))
#define XSetICFocus(...) (::x11::gXlib.SetICFocus(__VA_ARGS__))
#define XSetIMValues(...) (::x11::gXlib.SetIMValues(__VA_ARGS__))
#define XSetInputFocus(...) (::x11::gXlib.SetInputFocus(__VA_ARGS__))
#define XSetLocaleModifiers(...) (::x11::gXlib.SetLocaleModifiers(__VA_ARGS__))
#define XSetTextProperty(...) (::x11::gXlib.SetTextProperty(__VA_ARGS__))
#define XSetTransientForHint(...) (::x11::gXlib.SetTransientForHint(__VA_ARGS__))
#define XSetWMHints(...) (::x11::gXlib.SetWMHints(__VA_ARGS__))
#define XSetWMNormalHints(...) (::x11::gXlib.SetWMNormalHints(__VA_ARGS__))
#define XSetWMProtocols(...) (::x11::gXlib.SetWMProtocols(__VA_ARGS__))
#define XSupportsLocale(...) (::x11::gXlib.SupportsLocale(__VA_ARGS__))
#define XUnsetICFocus(...) (::x11::gXlib.UnsetICFocus(__VA_ARGS__))
// XSync sits out of alphabetical order here and in the table. The order has no effect, since each
// macro and each field is matched by name.
#define XSync(...) (::x11::gXlib.Sync(__VA_ARGS__))
#define XTranslateCoordinates(...) (::x11::gXlib.TranslateCoordinates(__VA_ARGS__))
#define XVisualIDFromVisual(...) (::x11::gXlib.VisualIDFromVisual(__VA_ARGS__))
// These last three macros map the Xlib names with a lowercase letter after the X onto the
// capitalized fields.
#define XkbSetDetectableAutoRepeat(...) (::x11::gXlib.KbSetDetectableAutoRepeat(__VA_ARGS__))
#define Xutf8LookupString(...) (::x11::gXlib.Utf8LookupString(__VA_ARGS__))
#define Xutf8TextListToTextProperty(...) (::x11::gXlib.Utf8TextListToTextProperty(__VA_ARGS__))
