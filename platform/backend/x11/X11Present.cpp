// The X11 backend: frames on the screen, through a shared memory segment where the server can
// reach one, in the requests otherwise, and restored from the window's image on exposure.
#include "backend/x11/X11Private.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <utility>

#include "backend/FrameLayers.h"
#include "graphics/PixelMemory.h"

using namespace x11;

namespace {

// Fills in the pages of a new shared segment in one call rather than a page fault each (see
// PixelMemory.h); a kernel without the call leaves them to the faults.
void PopulateSegment(void* Address, std::size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(Address, Bytes, MADV_POPULATE_WRITE);
#else
  (void)Address;
  (void)Bytes;
#endif
}

std::size_t ImageBytes(const XImage* Image) {
  return std::size_t(Image->bytes_per_line) * std::size_t(Image->height);
}

} // namespace

void TX11Backend::TImpl::FreeImage(TWindow& W) {
  DropLayers(W);
  if (!W.Image)
    return;
  if (W.ShmAttached) {
    // The server must be done with the segment before it goes.
    FShm.Detach(FDisplay, &W.Shm);
    XSync(FDisplay, False);
    shmdt(W.Shm.shmaddr);
    W.Image->data = nullptr;
    W.ShmAttached = false;
  } else {
    // Our memory, not Xlib's: the image must not free it.
    FreePixelMemory(W.Image->data, ImageBytes(W.Image));
    W.Image->data = nullptr;
  }
  XDestroyImage(W.Image);
  W.Image = nullptr;
  W.PutPending = false;
}

void TX11Backend::TImpl::MakeImage(TWindow& W, int Width, int Height) {
  FreeImage(W);
  if (FUseShm) {
    XImage* Image =
        FShm.CreateImage(FDisplay, FVisual, FDepth, ZPixmap, nullptr, &W.Shm, Width, Height);
    if (Image) {
      const std::size_t Size = std::size_t(Image->bytes_per_line) * Height;
      W.Shm.shmid = shmget(IPC_PRIVATE, Size, IPC_CREAT | 0600);
      W.Shm.shmaddr = W.Shm.shmid >= 0 ? static_cast<char*>(shmat(W.Shm.shmid, nullptr, 0))
                                       : reinterpret_cast<char*>(-1);
      // Marked for removal at once, the segment goes when the last of us and the server lets
      // go of it, even if this process is killed while the server is still to answer. (Linux
      // lets the server attach a segment so marked; where it cannot, the check below fails and
      // the frames go in the requests.)
      if (W.Shm.shmid >= 0)
        shmctl(W.Shm.shmid, IPC_RMID, nullptr);
      if (W.Shm.shmaddr != reinterpret_cast<char*>(-1)) {
        PopulateSegment(W.Shm.shmaddr, Size);
        W.Shm.readOnly = False;
        Image->data = W.Shm.shmaddr;
        TErrorTrap Trap(FDisplay);
        const bool Attached = FShm.Attach(FDisplay, &W.Shm);
        bool Failed = Trap.Finish() != 0 || !Attached;
        if (!Failed && !ServerSharesSegment(W)) {
          FShm.Detach(FDisplay, &W.Shm);
          XSync(FDisplay, False);
          Failed = true;
        }
        if (!Failed) {
          W.Image = Image;
          W.ShmAttached = true;
          return;
        }
        shmdt(W.Shm.shmaddr);
      }
      Image->data = nullptr;
      XDestroyImage(Image);
    }
    // The server cannot reach our memory (another machine, or another namespace): send the
    // pixels in the requests from now on.
    FUseShm = false;
  }
  XImage* Image = PlainImage(nullptr, Width, Height);
  const std::size_t Bytes = ImageBytes(Image);
  try {
    Image->data = static_cast<char*>(AllocatePixelMemory(Bytes));
    std::memset(Image->data, 0, Bytes);
  } catch (const std::bad_alloc&) {
    XDestroyImage(Image);
    throw EInvalidGraphic("no memory for a " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " window image");
  }
  W.Image = Image;
}

// An image of rows of the visual's pixels at Data, each row padded to 32 bits (none for 32-bit
// pixels), in our byte order (Xlib swaps them for a server of the other order); it does not own
// Data, which may be set later.
XImage* TX11Backend::TImpl::PlainImage(char* Data, int Width, int Height) {
  XImage* Image = XCreateImage(FDisplay, FVisual, FDepth, ZPixmap, 0, Data, Width, Height, 32, 0);
  if (!Image)
    throw EInvalidGraphic("cannot create a " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " window image");
  const std::uint32_t One = 1;
  const bool LittleEndian = *reinterpret_cast<const unsigned char*>(&One) == 1;
  Image->byte_order = LittleEndian ? LSBFirst : MSBFirst;
  return Image;
}

// The image gets memory of its own (shared memory where the server reaches it), with the pixels
// it shows: the images made before the server was asked about shared memory (the first frame's)
// move there, for exposures and the frames to come.
void TX11Backend::TImpl::OwnImage(TWindow& W) {
  if (W.LayersWidth > 0) {
    // The first frame's parts are put together in the image, as the server put them together.
    const int Width = W.LayersWidth, Height = W.LayersHeight;
    std::vector<TWindow::TLayer> Layers = std::move(W.Layers);
    W.Layers.clear();
    W.LayersWidth = W.LayersHeight = 0;
    try {
      MakeImage(W, Width, Height);
    } catch (...) {
      // No memory for it: the window goes on showing the parts.
      W.Layers = std::move(Layers);
      W.LayersWidth = Width;
      W.LayersHeight = Height;
      throw;
    }
    std::vector<TFrameLayer> Parts;
    for (const TWindow::TLayer& L : Layers)
      Parts.push_back({&L.Pixels, L.Area, L.Source});
    ComposeLayers(reinterpret_cast<unsigned char*>(W.Image->data),
                  std::size_t(W.Image->bytes_per_line), Width, Height, TPixel(W.FillPixel), Parts);
    DestroyLayerImages(Layers);
    return;
  }
  XImage* Old = W.Image;
  if (!Old || W.ShmAttached)
    return;
  W.Image = nullptr;
  try {
    MakeImage(W, Old->width, Old->height);
  } catch (...) {
    // No memory for it: the image stays as it was.
    W.Image = Old;
    throw;
  }
  const std::size_t Row = std::size_t(std::min(Old->bytes_per_line, W.Image->bytes_per_line));
  for (int Y = 0; Y < Old->height; ++Y)
    std::memcpy(W.Image->data + std::size_t(Y) * W.Image->bytes_per_line,
                Old->data + std::size_t(Y) * Old->bytes_per_line, Row);
  FreePixelMemory(Old->data, ImageBytes(Old));
  Old->data = nullptr;
  XDestroyImage(Old);
}

// A server in another IPC namespace (an X socket shared into a container) attaches whatever
// segment has our id there, or none: it shares ours only if a pixel it writes reaches us.
bool TX11Backend::TImpl::ServerSharesSegment(TWindow& W) {
  const unsigned long Colours = FVisual->red_mask | FVisual->green_mask | FVisual->blue_mask;
  const unsigned long Mark = 0x5A3C96ul & Colours;
  const Pixmap Source = XCreatePixmap(FDisplay, W.Handle, 1, 1, unsigned(FDepth));
  GC Gc = XCreateGC(FDisplay, Source, 0, nullptr);
  XSetForeground(FDisplay, Gc, Mark);
  XFillRectangle(FDisplay, Source, Gc, 0, 0, 1, 1);
  XImage* Pixel =
      FShm.CreateImage(FDisplay, FVisual, unsigned(FDepth), ZPixmap, W.Shm.shmaddr, &W.Shm, 1, 1);
  bool Shared = false;
  if (Pixel) {
    XPutPixel(Pixel, 0, 0, ~Mark & Colours);
    TErrorTrap Trap(FDisplay);
    const bool Got = FShm.GetImage(FDisplay, Source, Pixel, 0, 0, AllPlanes);
    Shared = Trap.Finish() == 0 && Got && (XGetPixel(Pixel, 0, 0) & Colours) == Mark;
    Pixel->data = nullptr;
    XDestroyImage(Pixel);
  }
  XFreeGC(FDisplay, Gc);
  XFreePixmap(FDisplay, Source);
  return Shared;
}

void TX11Backend::TImpl::WaitForPut(TWindow& W) {
  // Requests run in order, so once a round trip returns the server has read the segment.
  if (W.PutPending) {
    XSync(FDisplay, False);
    W.PutPending = false;
  }
}

void TX11Backend::TImpl::PutImage(TWindow& W, const TRect& R) {
  if (!W.Image) {
    PutLayers(W, R);
    return;
  }
  const TRect Part = IntersectRect(R, Bounds(0, 0, W.Image->width, W.Image->height));
  if (Part.IsEmpty())
    return;
  if (W.ShmAttached) {
    FShm.PutImage(FDisplay, W.Handle, W.Gc, W.Image, Part.Left, Part.Top, Part.Left, Part.Top,
                  unsigned(Part.Width()), unsigned(Part.Height()), False);
    W.PutPending = true;
  } else {
    XPutImage(FDisplay, W.Handle, W.Gc, W.Image, Part.Left, Part.Top, Part.Left, Part.Top,
              unsigned(Part.Width()), unsigned(Part.Height()));
  }
}

void TX11Backend::TImpl::DestroyLayerImages(std::vector<TWindow::TLayer>& Layers) {
  for (TWindow::TLayer& L : Layers) {
    L.Image->data = nullptr; // the bitmap's pixels
    XDestroyImage(L.Image);
  }
  Layers.clear();
}

void TX11Backend::TImpl::DropLayers(TWindow& W) {
  DestroyLayerImages(W.Layers);
  W.LayersWidth = W.LayersHeight = 0;
}

// The background where no layer covers it, in one request, then each layer: no pixel is drawn
// twice, so nothing shows a colour it does not end with, not even for a moment to a compositor.
void TX11Backend::TImpl::PutLayers(TWindow& W, const TRect& R) {
  const TRect Part = IntersectRect(R, Bounds(0, 0, W.LayersWidth, W.LayersHeight));
  if (Part.IsEmpty())
    return;
  std::vector<TRect> Background{Part};
  for (const TWindow::TLayer& L : W.Layers) {
    std::vector<TRect> Outside;
    for (const TRect& B : Background) {
      TRect Pieces[4];
      const int N = RectsOutside(B, L.Area, Pieces);
      Outside.insert(Outside.end(), Pieces, Pieces + N);
    }
    Background = std::move(Outside);
  }
  if (!Background.empty()) {
    std::vector<XRectangle> Rects;
    for (const TRect& B : Background)
      Rects.push_back({short(B.Left), short(B.Top), static_cast<unsigned short>(B.Width()),
                       static_cast<unsigned short>(B.Height())});
    XSetForeground(FDisplay, W.Gc, W.FillPixel);
    XFillRectangles(FDisplay, W.Handle, W.Gc, Rects.data(), int(Rects.size()));
  }
  for (const TWindow::TLayer& L : W.Layers) {
    const TRect Shown = IntersectRect(L.Area, Part);
    if (!Shown.IsEmpty())
      XPutImage(FDisplay, W.Handle, W.Gc, L.Image, L.Source.X + Shown.Left - L.Area.Left,
                L.Source.Y + Shown.Top - L.Area.Top, Shown.Left, Shown.Top, unsigned(Shown.Width()),
                unsigned(Shown.Height()));
  }
}

// A window the window manager has just made larger than the last frame shows that frame at its
// top-left corner and this colour around it, until the program presents one of the new size.
void TX11Backend::TImpl::FillOutsideFrame(TWindow& W, const TRect& R) {
  const int FrameW = FrameWidth(W);
  const int FrameH = FrameHeight(W);
  const TRect Outside[] = {Rect(FrameW, 0, W.Width, W.Height), Rect(0, FrameH, FrameW, W.Height)};
  XSetForeground(FDisplay, W.Gc, W.FillPixel);
  for (const TRect& O : Outside) {
    const TRect Part = IntersectRect(O, R);
    if (!Part.IsEmpty())
      XFillRectangle(FDisplay, W.Handle, W.Gc, Part.Left, Part.Top, unsigned(Part.Width()),
                     unsigned(Part.Height()));
  }
}

// R is in design pixels; the image holds the frame magnified, converted to the visual's pixels
// (only R's pixels are converted).
void TX11Backend::TImpl::CopyPixels(TWindow& W, const TBitmap& Frame, const TRect& R) {
  XImage* Image = W.Image;
  const TPixelFormat Format = FFormat;
  auto Convert = [Format](TPixel P) { return DevicePixel(P, Format); };
  auto* Target = reinterpret_cast<unsigned char*>(Image->data);
  const std::size_t Stride = std::size_t(Image->bytes_per_line);
  switch (Format.BitsPerPixel) {
  case 8:
    MagnifyRect<std::uint8_t>(Frame, R, FScale, Target, Stride, false, Convert);
    break;
  case 16:
    MagnifyRect<std::uint16_t>(Frame, R, FScale, Target, Stride, false, Convert);
    break;
  default:
    MagnifyRect(Frame, R, FScale, Target, Stride, FDirectPixels, Convert);
  }
  const TPixel Corner = Frame.PixelAt(Frame.Width() - 1, Frame.Height() - 1);
  W.FillPixel = FDirectPixels ? Corner & 0xFFFFFFu : Convert(Corner);
}

void TX11Backend::Present(TWindowId AWindow, const TBitmap& Frame, const TRect& Dirty) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "Present");
  if (Frame.Empty() || W.Gone)
    return;
  // A frame after a first frame of parts is shown whole, in an image.
  I.DropLayers(W);
  const int S = I.FScale;
  TRect Part = IntersectRect(Dirty, Bounds(0, 0, Frame.Width(), Frame.Height()));
  bool Whole = false;
  if (!W.Image || W.Image->width != Frame.Width() * S || W.Image->height != Frame.Height() * S) {
    if (std::max(Frame.Width(), Frame.Height()) > 32767 / S)
      throw EInvalidGraphic("Present: a frame of " + std::to_string(Frame.Width()) + " x " +
                            std::to_string(Frame.Height()) + " pixels is too large to show at " +
                            std::to_string(S) + "x");
    Part = Bounds(0, 0, Frame.Width(), Frame.Height());
    Whole = true;
    I.MakeImage(W, Frame.Width() * S, Frame.Height() * S);
    I.CopyPixels(W, Frame, Part);
  } else {
    if (Part.IsEmpty())
      return;
    I.WaitForPut(W);
    I.CopyPixels(W, Frame, Part);
  }
  // A window that has never been mapped shows nothing of what is drawn into it: the frame waits
  // in the image until ShowWindow maps the window and puts it, instead of going to the server
  // twice.
  if (!W.Shown)
    return;
  I.PutImage(W, ScaledRect(Part, S));
  if (Whole)
    I.FillOutsideFrame(W, Bounds(0, 0, W.Width, W.Height));
  // No flush of its own: the loop flushes before it waits (WaitForEvent), a few microseconds
  // from here, and the next present's round trip flushes too; a write to the server less per
  // frame.
}

// Only a first frame at 1x in the visual's own pixel layout, before the start-up is finished:
// each layer's image is its bitmap's pixels as they are, with nothing magnified or converted.
bool TX11Backend::PresentLayers(TWindowId AWindow, int Width, int Height, TPixel Background,
                                const std::vector<TFrameLayer>& Layers) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "PresentLayers");
  if (W.Gone || TImpl::HasPicture(W) || I.FScale != 1 || !I.FDirectPixels || I.FStartupDone ||
      Width <= 0 || Height <= 0 || Width > 32767 || Height > 32767 ||
      !LayersFit(Width, Height, Layers))
    return false;
  std::vector<TImpl::TWindow::TLayer> Made;
  for (const TFrameLayer& L : Layers) {
    TImpl::TWindow::TLayer Layer{*L.Pixels, nullptr, L.Area, L.Source};
    // The pixels are read only (the image never writes them).
    char* Pixels =
        reinterpret_cast<char*>(const_cast<TPixel*>(std::as_const(Layer.Pixels).ScanLine(0)));
    try {
      Layer.Image = I.PlainImage(Pixels, Layer.Pixels.Width(), Layer.Pixels.Height());
    } catch (const EInvalidGraphic&) {
      TImpl::DestroyLayerImages(Made);
      return false; // the frame is composed and presented instead, which reports what fails
    }
    Made.push_back(std::move(Layer));
  }
  W.Layers = std::move(Made);
  W.LayersWidth = Width;
  W.LayersHeight = Height;
  W.FillPixel = Background & 0xFFFFFFu;
  // A window not yet mapped shows the frame when ShowWindow maps it.
  if (W.Shown) {
    I.PutLayers(W, Bounds(0, 0, Width, Height));
    I.FillOutsideFrame(W, Bounds(0, 0, W.Width, W.Height));
  }
  return true;
}
