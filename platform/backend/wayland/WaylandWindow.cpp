// The Wayland backend: xdg-shell top-level windows, their configure sequence and their buffers.
#include "backend/wayland/WaylandPrivate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "backend/Magnify.h"

using namespace wayland;

namespace {

using TImpl = TWaylandBackend::TImpl;

// The surface: which outputs it is on, for its scale.
void OnSurfaceEnter(void* Data, wl_surface*, wl_output* Output) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  W->Outputs.insert(Output);
  W->Owner->UpdateScale(*W);
}
void OnSurfaceLeave(void* Data, wl_surface*, wl_output* Output) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  W->Outputs.erase(Output);
  W->Owner->UpdateScale(*W);
}
const wl_surface_listener kSurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// The toplevel's configure tells a size (0: the client's own) and states; the xdg_surface's
// configure that follows ends the sequence, and is acknowledged.
void OnToplevelConfigure(void* Data, xdg_toplevel*, std::int32_t Width, std::int32_t Height,
                         wl_array* States) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  W->PendingWidth = std::max(0, int(Width));
  W->PendingHeight = std::max(0, int(Height));
  W->PendingActivated = false;
  const auto* State = static_cast<const std::uint32_t*>(States->data);
  for (std::size_t I = 0; I < States->size / sizeof(std::uint32_t); ++I)
    if (State[I] == XDG_TOPLEVEL_STATE_ACTIVATED)
      W->PendingActivated = true;
}
void OnToplevelClose(void* Data, xdg_toplevel*) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  W->Owner->FQueue.push_back(W->Owner->MakeEvent(TInputEvent::CloseRequest, W->Id, MonotonicMs()));
}
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

void OnSurfaceConfigure(void* Data, xdg_surface* Surface, std::uint32_t Serial) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  xdg_surface_ack_configure(Surface, Serial);
  W->Owner->Configure(*W);
}
const xdg_surface_listener kXdgSurfaceListener = {OnSurfaceConfigure};

// The decoration's configure: whether the compositor draws the decorations or leaves them to us,
// taken when the xdg_surface's configure ends the sequence.
void OnDecorationConfigure(void* Data, zxdg_toplevel_decoration_v1*, std::uint32_t Mode) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  W->PendingOwnBar = Mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
}
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationConfigure};

// The scale the compositor would have the surface drawn at, times 120 (180 for 1.5).
void OnPreferredScale(void* Data, wp_fractional_scale_v1*, std::uint32_t Scale120) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  if (Scale120 == 0)
    return; // no scale at all: the one before stays
  W->Preferred120 = int(std::min<std::uint32_t>(Scale120, 8 * 120));
  W->Owner->UpdateScale(*W);
}
const wp_fractional_scale_v1_listener kFractionalScaleListener = {OnPreferredScale};

void OnBufferRelease(void* Data, wl_buffer* Buffer) {
  auto* W = static_cast<TImpl::TWindow*>(Data);
  for (TImpl::TBuffer& B : W->Buffers)
    if (B.Handle == Buffer)
      B.Busy = false;
  // A frame that came while both buffers were on the screen goes into this one now.
  W->Owner->Draw(*W);
}
const wl_buffer_listener kBufferListener = {OnBufferRelease};

} // namespace

TWaylandBackend::TImpl::TWindow& TWaylandBackend::TImpl::Find(TWindowId Id, const char* Operation) {
  auto It = FWindows.find(Id);
  if (It == FWindows.end())
    throw EInvalidOperation(std::string(Operation) + ": unknown window " + std::to_string(Id));
  return *It->second;
}

TWaylandBackend::TImpl::TWindow* TWaylandBackend::TImpl::FindSurface(wl_surface* Surface) {
  for (auto& [Id, W] : FWindows)
    if (W->Surface == Surface)
      return W.get();
  return nullptr;
}

void TWaylandBackend::TImpl::FreeBuffer(TBuffer& B) {
  if (B.Handle)
    wl_buffer_destroy(B.Handle);
  if (B.Data)
    munmap(B.Data, B.Size);
  B = TBuffer();
}

// A buffer of Width x Height pixels in a memory file of its own, shared with the compositor.
bool TWaylandBackend::TImpl::MakeBuffer(TWindow& W, TBuffer& B, int Width, int Height) {
  FreeBuffer(B);
  const int Stride = Width * 4;
  const std::size_t Size = std::size_t(Stride) * std::size_t(Height);
  const int Fd = memfd_create("pelkarosh-frame", MFD_CLOEXEC);
  if (Fd < 0)
    return false;
  void* Data = MAP_FAILED;
  if (ftruncate(Fd, off_t(Size)) == 0)
    Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Data == MAP_FAILED) {
    close(Fd);
    return false;
  }
  wl_shm_pool* Pool = wl_shm_create_pool(FShm, Fd, std::int32_t(Size));
  B.Handle = wl_shm_pool_create_buffer(Pool, 0, Width, Height, Stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(Pool);
  close(Fd);
  wl_buffer_add_listener(B.Handle, &kBufferListener, &W);
  B.Data = static_cast<unsigned char*>(Data);
  B.Size = Size;
  B.Width = Width;
  B.Height = Height;
  B.Stale = Rect(0, 0, INT_MAX, INT_MAX);
  return true;
}

void TWaylandBackend::TImpl::FreeWindow(TWindow& W) {
  for (TBuffer& B : W.Buffers)
    FreeBuffer(B);
  if (W.Decoration)
    zxdg_toplevel_decoration_v1_destroy(W.Decoration);
  if (W.FractionalScale)
    wp_fractional_scale_v1_destroy(W.FractionalScale);
  if (W.Viewport)
    wp_viewport_destroy(W.Viewport);
  if (W.Toplevel)
    xdg_toplevel_destroy(W.Toplevel);
  if (W.XdgSurface)
    xdg_surface_destroy(W.XdgSurface);
  if (W.Surface)
    wl_surface_destroy(W.Surface);
  for (auto& S : FSeats) {
    if (S->PointerWindow == W.Id)
      S->PointerWindow = 0;
    if (S->KeyboardWindow == W.Id)
      S->KeyboardWindow = 0;
  }
  FWindows.erase(W.Id);
}

// The end of a configure sequence: the window takes the size the compositor asked for (its own
// for 0), and shows its frame at once in a buffer of that size, the part the frame misses in the
// form's colour, until the program presents a frame of the new size.
//
// A size the compositor tells is the whole surface's, our title bar included. The sequence that
// hands the decorations over tells the size the window had before (sway sends the floating
// window's old size): that size keeps the client area as it is, and the surface grows or shrinks
// by the bar. A size told again, unchanged since the last configure, asks for nothing new either:
// sway repeats the size it last asked for in every configure (those that activate and deactivate
// the window too), even once our bar has made the surface taller than that.
void TWaylandBackend::TImpl::Configure(TWindow& W) {
  const int OldBar = W.BarHeight();
  const bool BarChanged = W.PendingOwnBar != W.OwnBar;
  if (BarChanged)
    SetOwnBar(W, W.PendingOwnBar);
  const int Bar = W.BarHeight();
  const bool Repeated = W.PendingWidth == W.ToldWidth && W.PendingHeight == W.ToldHeight;
  W.ToldWidth = W.PendingWidth;
  W.ToldHeight = W.PendingHeight;
  const bool OldSize =
      Repeated || (BarChanged && W.PendingWidth == W.Width && W.PendingHeight == W.Height + OldBar);
  const int Width = W.PendingWidth > 0 ? W.PendingWidth : W.DesignWidth;
  const int Height = W.PendingHeight <= 0 ? W.DesignHeight
                     : OldSize            ? W.Height
                                          : std::max(1, W.PendingHeight - Bar);
  if (!W.Configured) {
    W.Configured = true;
    W.Damage = Rect(0, 0, W.Width, W.Height + Bar);
    W.Scale = ScaleOf(W); // the outputs' scales have come by now
  }
  if (Width != W.Width || Height != W.Height) {
    W.Width = Width;
    W.Height = Height;
    W.Damage = Rect(0, 0, Width, Height + Bar);
    TInputEvent E = MakeEvent(TInputEvent::SizeChanged, W.Id, MonotonicMs());
    E.Width = Width;
    E.Height = Height;
    FQueue.push_back(E);
  }
  if (!HasKeyboard())
    SetActive(W, W.PendingActivated);
  Draw(W);
}

// With a fractional scale told, the next whole scale above it (2 for 1.5: the viewport shows the
// buffer at the surface's size, which the compositor scales by 1.5 / 2). Otherwise the largest
// integer scale of the outputs the surface is on; before it is on any, of all the outputs there
// are, so that the first frame is drawn at the scale it will most likely show at.
int TWaylandBackend::TImpl::ScaleOf(const TWindow& W) const {
  if (W.Viewport && W.Preferred120 > 0)
    return std::clamp((W.Preferred120 + 119) / 120, 1, 8);
  int Scale = 1;
  for (const auto& O : FOutputs)
    if (W.Outputs.empty() || W.Outputs.count(O->Handle))
      Scale = std::max(Scale, O->Scale);
  return Scale;
}

void TWaylandBackend::TImpl::UpdateScale(TWindow& W) {
  const int Scale = ScaleOf(W);
  if (Scale == W.Scale)
    return;
  W.Scale = Scale;
  W.Damage = Rect(0, 0, W.Width, W.Height + W.BarHeight());
  Draw(W);
}

// Our title bar on or off: a fixed size is the client area's with the bar, and the whole surface
// is drawn again.
void TWaylandBackend::TImpl::SetOwnBar(TWindow& W, bool Own) {
  W.OwnBar = Own;
  W.PendingOwnBar = Own;
  W.BarImage = TBitmap();
  W.ClosePressed = false;
  W.OnCloseBox = false;
  if (W.FixedSize) {
    xdg_toplevel_set_min_size(W.Toplevel, W.DesignWidth, W.DesignHeight + W.BarHeight());
    xdg_toplevel_set_max_size(W.Toplevel, W.DesignWidth, W.DesignHeight + W.BarHeight());
  }
  W.Damage = Rect(0, 0, W.Width, W.Height + W.BarHeight());
}

void TWaylandBackend::TImpl::InvalidateBar(TWindow& W) {
  if (!W.OwnBar)
    return;
  W.BarImage = TBitmap();
  W.Damage = UnionRect(W.Damage, Rect(0, 0, W.Width, W.BarHeight()));
  Draw(W);
}

void TWaylandBackend::TImpl::UpdateBar(TWindow& W) {
  if (W.BarShows != W.BarState())
    InvalidateBar(W);
}

// Brings a released buffer up to date with the window's frame and commits it. With both buffers
// still on the screen it waits: the release of one draws it.
void TWaylandBackend::TImpl::Draw(TWindow& W) {
  if (!W.Configured || W.FrameWidth <= 0 || W.Width <= 0 || W.Height <= 0)
    return;
  const int Bar = W.BarHeight();
  const int BufferWidth = W.Width * W.Scale;
  const int BufferHeight = (W.Height + Bar) * W.Scale;
  const bool ScaleDue = W.Buffers[0].Width != BufferWidth && W.Buffers[1].Width != BufferWidth;
  if (W.Damage.IsEmpty() && !ScaleDue)
    return;
  TBuffer* Target = nullptr;
  for (TBuffer& B : W.Buffers)
    if (!B.Busy && (!Target || (B.Width == BufferWidth && B.Height == BufferHeight)))
      Target = &B;
  if (!Target)
    return;
  // Before the buffer that may hold it is made anew.
  if (W.Frame.Empty())
    W.Frame = ShownFrame(W);
  if (Target->Width != BufferWidth || Target->Height != BufferHeight || !Target->Handle)
    if (!MakeBuffer(W, *Target, BufferWidth, BufferHeight))
      return; // no memory for it: the window keeps its last frame
  TBuffer& Other = Target == &W.Buffers[0] ? W.Buffers[1] : W.Buffers[0];

  // In the surface's coordinates: the bar's rows, then the client area's.
  const TRect Area = Rect(0, 0, W.Width, W.Height + Bar);
  const TRect BarArea = Rect(0, 0, W.Width, Bar);
  const TRect ClientArea = Rect(0, Bar, W.Width, W.Height + Bar);
  const TRect FrameArea =
      IntersectRect(ClientArea, Rect(0, Bar, W.FrameWidth, W.FrameHeight + Bar));
  const TRect Damage = IntersectRect(W.Damage, Area);
  const TRect Update = IntersectRect(UnionRect(Target->Stale, Damage), Area);
  const std::size_t Stride = std::size_t(BufferWidth) * 4;
  const auto Direct = [](TPixel P) { return std::uint32_t(P); };
  if (const TRect Copied = IntersectRect(Update, BarArea); !Copied.IsEmpty()) {
    if (W.BarImage.Width() != W.Width) {
      W.BarImage = TBitmap(W.Width, Bar);
      W.BarShows = W.BarState();
      PaintTitleBar(W.BarImage, W.Caption, W.Font, W.BarShows);
    }
    MagnifyRect(W.BarImage, Copied, W.Scale, Target->Data, Stride, true, Direct);
  }
  TRect Copied = IntersectRect(Update, FrameArea);
  if (!Copied.IsEmpty()) {
    OffsetRect(Copied, 0, -Bar); // the frame's own coordinates, into the rows below the bar
    MagnifyRect(W.Frame, Copied, W.Scale, Target->Data + std::size_t(Bar) * W.Scale * Stride,
                Stride, true, Direct);
  }
  TRect Outside[4];
  const int Count = RectsOutside(IntersectRect(Update, ClientArea), FrameArea, Outside);
  for (int I = 0; I < Count; ++I) {
    const TRect R = ScaledRect(Outside[I], W.Scale);
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      FillPixels(reinterpret_cast<TPixel*>(Target->Data + std::size_t(Y) * Stride) + R.Left,
                 std::size_t(R.Width()), W.Fill);
  }

  // Through a viewport the buffer is shown at the surface's size in logical pixels, whatever its
  // own; without one the buffer scale says how many of its pixels make one logical pixel.
  if (W.Viewport)
    wp_viewport_set_destination(W.Viewport, W.Width, W.Height + Bar);
  else
    wl_surface_set_buffer_scale(W.Surface, W.Scale);
  wl_surface_attach(W.Surface, Target->Handle, 0, 0);
  const TRect Shown = ScaledRect(ScaleDue ? Area : Damage, W.Scale);
  if (FCompositorVersion >= 4)
    wl_surface_damage_buffer(W.Surface, Shown.Left, Shown.Top, Shown.Width(), Shown.Height());
  else
    wl_surface_damage(W.Surface, 0, 0, W.Width, W.Height + Bar);
  wl_surface_commit(W.Surface);
  Target->Busy = true;
  Target->Scale = W.Scale;
  Target->Bar = Bar;
  W.Latest = Target == &W.Buffers[0] ? 0 : 1;
  W.Frame = TBitmap();
  // A window started minimised is asked to be once its first frame is there (a compositor may
  // not minimise: sway has no such state).
  if (W.ShowState == TShowState::Minimized && !W.MinimizeAsked) {
    W.MinimizeAsked = true;
    xdg_toplevel_set_minimized(W.Toplevel);
  }
  Target->Stale = TRect();
  Other.Stale = UnionRect(Other.Stale, Damage);
  W.Damage = TRect();
  Flush();
}

TBitmap TWaylandBackend::TImpl::ShownFrame(const TWindow& W) const {
  TBitmap Frame(W.FrameWidth, W.FrameHeight);
  for (int Y = 0; Y < W.FrameHeight; ++Y)
    FillPixels(Frame.ScanLine(Y), std::size_t(W.FrameWidth), W.Fill);
  if (W.Latest < 0 || !W.Buffers[W.Latest].Data)
    return Frame;
  const TBuffer& B = W.Buffers[W.Latest];
  const int Width = std::min(W.FrameWidth, B.Width / B.Scale);
  const int Height = std::min(W.FrameHeight, B.Height / B.Scale - B.Bar);
  for (int Y = 0; Y < Height; ++Y) {
    const auto* Row = reinterpret_cast<const std::uint32_t*>(
        B.Data + std::size_t((B.Bar + Y) * B.Scale) * std::size_t(B.Width) * 4);
    TPixel* Out = Frame.ScanLine(Y);
    for (int X = 0; X < Width; ++X)
      Out[X] = TPixel(Row[std::size_t(X) * B.Scale]);
  }
  return Frame;
}

TWindowId TWaylandBackend::CreateWindow(const TWindowParams& Params) {
  TImpl& I = *FImpl;
  auto Owned = std::make_unique<TImpl::TWindow>();
  TImpl::TWindow& W = *Owned;
  W.Id = I.FNextId++;
  W.Owner = &I;
  W.Caption = Params.Caption;
  W.ShowState = Params.ShowState;
  W.FixedSize = !Params.Resizable;
  W.DesignWidth = std::max(1, Params.ClientWidth);
  W.DesignHeight = std::max(1, Params.ClientHeight);
  W.Width = W.DesignWidth;
  W.Height = W.DesignHeight;
  W.Font = Params.Font;
  // Without xdg-decoration the compositor draws no decorations: the bar is ours from the start.
  W.OwnBar = W.PendingOwnBar = !I.FDecorationManager;
  W.Surface = wl_compositor_create_surface(I.FCompositor);
  wl_surface_add_listener(W.Surface, &kSurfaceListener, &W);
  if (I.FViewporter && I.FFractionalScaleManager) {
    W.Viewport = wp_viewporter_get_viewport(I.FViewporter, W.Surface);
    W.FractionalScale =
        wp_fractional_scale_manager_v1_get_fractional_scale(I.FFractionalScaleManager, W.Surface);
    wp_fractional_scale_v1_add_listener(W.FractionalScale, &kFractionalScaleListener, &W);
  }
  W.Scale = I.ScaleOf(W);
  W.XdgSurface = xdg_wm_base_get_xdg_surface(I.FWmBase, W.Surface);
  xdg_surface_add_listener(W.XdgSurface, &kXdgSurfaceListener, &W);
  W.Toplevel = xdg_surface_get_toplevel(W.XdgSurface);
  xdg_toplevel_add_listener(W.Toplevel, &kToplevelListener, &W);
  xdg_toplevel_set_title(W.Toplevel, Params.Caption.c_str());
  // The shell finds the desktop entry, its name and its icon, by the app_id.
  xdg_toplevel_set_app_id(W.Toplevel,
                          Params.InstanceName.empty() ? "pelkarosh" : Params.InstanceName.c_str());
  if (W.FixedSize) {
    xdg_toplevel_set_min_size(W.Toplevel, W.DesignWidth, W.DesignHeight + W.BarHeight());
    xdg_toplevel_set_max_size(W.Toplevel, W.DesignWidth, W.DesignHeight + W.BarHeight());
  }
  if (Params.TransientFor)
    if (auto It = I.FWindows.find(Params.TransientFor); It != I.FWindows.end())
      xdg_toplevel_set_parent(W.Toplevel, It->second->Toplevel);
  if (I.FDecorationManager) {
    W.Decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(I.FDecorationManager, W.Toplevel);
    zxdg_toplevel_decoration_v1_add_listener(W.Decoration, &kDecorationListener, &W);
    zxdg_toplevel_decoration_v1_set_mode(W.Decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  I.FWindows[W.Id] = std::move(Owned);
  return W.Id;
}

void TWaylandBackend::DestroyWindow(TWindowId Window) {
  TImpl& I = *FImpl;
  auto It = I.FWindows.find(Window);
  if (It == I.FWindows.end())
    return;
  I.FreeWindow(*It->second);
  I.Flush();
}

// The first commit, without a buffer, asks the compositor for the first configure; the frame
// follows it.
void TWaylandBackend::ShowWindow(TWindowId Window) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(Window, "ShowWindow");
  if (W.Shown)
    return;
  W.Shown = true;
  if (W.ShowState == TShowState::Maximized)
    xdg_toplevel_set_maximized(W.Toplevel);
  wl_surface_commit(W.Surface);
  I.Flush();
}

void TWaylandBackend::SetCaption(TWindowId Window, const std::string& Caption) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(Window, "SetCaption");
  if (W.Caption == Caption)
    return;
  W.Caption = Caption;
  xdg_toplevel_set_title(W.Toplevel, Caption.c_str());
  I.InvalidateBar(W);
  I.Flush();
}

void TWaylandBackend::SetIcon(TWindowId Window, const TBitmap*) {
  FImpl->Find(Window, "SetIcon");
}

void TWaylandBackend::Present(TWindowId Window, const TBitmap& Frame, const TRect& Dirty) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(Window, "Present");
  if (Frame.Empty())
    return;
  const bool NewSize = W.FrameWidth != Frame.Width() || W.FrameHeight != Frame.Height();
  W.Frame = Frame; // shares the pixels until a buffer holds them
  W.FrameWidth = Frame.Width();
  W.FrameHeight = Frame.Height();
  W.Fill = Frame.PixelAt(Frame.Width() - 1, Frame.Height() - 1);
  const TRect Whole =
      Rect(0, 0, std::max(W.Width, Frame.Width()), std::max(W.Height, Frame.Height()));
  TRect Changed = NewSize ? Whole : IntersectRect(Dirty, Whole);
  OffsetRect(Changed, 0, W.BarHeight()); // below our title bar, where there is one
  W.Damage = UnionRect(W.Damage, Changed);
  I.Draw(W);
}

int TWaylandBackend::BufferScale(TWindowId Window) const {
  auto It = FImpl->FWindows.find(Window);
  return It == FImpl->FWindows.end() ? 1 : It->second->Scale;
}
