#pragma once
#include <memory>

// A plain X window and a shared-memory image of its size, put with XShmPutImage and nothing
// else: the floor that the X11 backend's present is measured against. Like the backend, it
// keeps Xlib out of its header, so that Xlib's macros stay out of the platform's headers.
class TBareShmPut {
public:
  // Opens the display named by DISPLAY and maps the window; raises std::runtime_error when the
  // display cannot be opened or offers no MIT-SHM.
  TBareShmPut(int Width, int Height);
  ~TBareShmPut();
  TBareShmPut(const TBareShmPut&) = delete;
  TBareShmPut& operator=(const TBareShmPut&) = delete;

  // Puts the whole image into the window and waits for the server to have read it.
  void PutAndWait();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
