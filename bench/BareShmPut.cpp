/*
 * The constructor builds a window and an MIT-SHM image of its size, and PutAndWait puts that image
 * again and again. All handles live in TImpl, whose destructor releases whatever exists, so a
 * throw halfway through the constructor still cleans up.
 */
#include "bench/BareShmPut.h"

#include <cstddef>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct TBareShmPut::TImpl {
  Display* Dpy = nullptr;
  Window Win = 0;
  GC Gc = nullptr;
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  // Set from XShmAttach's result; the destructor asks the server to detach only when it is true.
  bool Attached = false;
  int Width = 0;
  int Height = 0;

  ~TImpl() {
    if (Attached) {
      XShmDetach(Dpy, &Shm);
      XSync(Dpy, False);
    }
    // shmat reports failure as (char*)-1, so both null and that value mean there is nothing to
    // detach.
    if (Shm.shmaddr && Shm.shmaddr != reinterpret_cast<char*>(-1))
      shmdt(Shm.shmaddr);
    if (Image) {
      // XDestroyImage would free the data pointer too, but that memory is the shared segment, not
      // heap memory, and was already detached above.
      Image->data = nullptr;
      XDestroyImage(Image);
    }
    if (Gc)
      XFreeGC(Dpy, Gc);
    if (Win)
      XDestroyWindow(Dpy, Win);
    if (Dpy)
      XCloseDisplay(Dpy);
  }
};

TBareShmPut::TBareShmPut(int Width, int Height) : FImpl(std::make_unique<TImpl>()) {
  TImpl& I = *FImpl;
  I.Width = Width;
  I.Height = Height;
  I.Dpy = XOpenDisplay(nullptr);
  if (!I.Dpy)
    throw std::runtime_error("cannot open the display named by DISPLAY");
  if (!XShmQueryExtension(I.Dpy))
    throw std::runtime_error("the X server offers no MIT-SHM");
  const int ScreenNo = DefaultScreen(I.Dpy);
  I.Win = XCreateSimpleWindow(I.Dpy, RootWindow(I.Dpy, ScreenNo), 0, 0, unsigned(Width),
                              unsigned(Height), 0, 0, WhitePixel(I.Dpy, ScreenNo));
  XMapWindow(I.Dpy, I.Win);
  I.Gc = XCreateGC(I.Dpy, I.Win, 0, nullptr);
  I.Image = XShmCreateImage(I.Dpy, DefaultVisual(I.Dpy, ScreenNo),
                            unsigned(DefaultDepth(I.Dpy, ScreenNo)), ZPixmap, nullptr, &I.Shm,
                            unsigned(Width), unsigned(Height));
  if (!I.Image)
    throw std::runtime_error("cannot make a shared-memory image");
  const std::size_t Size = std::size_t(I.Image->bytes_per_line) * std::size_t(Height);
  I.Shm.shmid = shmget(IPC_PRIVATE, Size, IPC_CREAT | 0600);
  if (I.Shm.shmid < 0)
    throw std::runtime_error("cannot make a shared memory segment");
  I.Shm.shmaddr = static_cast<char*>(shmat(I.Shm.shmid, nullptr, 0));
  // Marked for removal at once: the segment then disappears after its last detach, even if the
  // process ends without one.
  shmctl(I.Shm.shmid, IPC_RMID, nullptr);
  if (I.Shm.shmaddr == reinterpret_cast<char*>(-1))
    throw std::runtime_error("cannot attach the shared memory segment");
  I.Image->data = I.Shm.shmaddr;
  I.Shm.readOnly = False;
  // Some pattern rather than zeros, in case a server treats a blank image specially.
  for (std::size_t B = 0; B < Size; ++B)
    I.Shm.shmaddr[B] = char(B * 7);
  I.Attached = XShmAttach(I.Dpy, &I.Shm);
  XSync(I.Dpy, False);
  if (!I.Attached)
    throw std::runtime_error("the X server cannot attach the shared memory segment");
}

TBareShmPut::~TBareShmPut() = default;

void TBareShmPut::PutAndWait() {
  TImpl& I = *FImpl;
  // send_event is False, so no completion event comes back; the XSync round trip is what waits for
  // the server.
  XShmPutImage(I.Dpy, I.Win, I.Gc, I.Image, 0, 0, 0, 0, unsigned(I.Width), unsigned(I.Height),
               False);
  XSync(I.Dpy, False);
}
