// The least a Wayland client can do to show the program's window: an xdg_toplevel of the same
// size, title, app_id and fixed size, one wl_shm buffer filled with the form's colour (grey 128)
// committed after the first configure, then nothing but the compositor's events until it is ended
// (SIGTERM) or closed. The reference of `make bench-startup-wayland`.
//
//   bare_wayland WIDTH HEIGHT
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

namespace {

// OnGlobal fills the three pointers during the first roundtrip, and the listeners turn the
// compositor's events into the two flags that main's dispatch loops wait on. Main commits a
// bufferless surface and dispatches until the first configure is acknowledged. It then makes and
// attaches one shared-memory buffer, and afterwards only dispatches until the toplevel closes or
// the connection fails.
wl_compositor* gCompositor = nullptr;
wl_shm* gShm = nullptr;
xdg_wm_base* gWmBase = nullptr;
// Set once the first configure is acknowledged; xdg-shell forbids attaching a buffer before that,
// which is why main waits on it.
bool gConfigured = false;
bool gClosed = false;

// Answering each ping keeps the compositor from treating the client as unresponsive.
void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnGlobal(void*, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  // Version 4 of wl_compositor is needed for wl_surface_damage_buffer below; globals of any other
  // interface are left unbound.
  if (std::strcmp(Interface, wl_compositor_interface.name) == 0)
    gCompositor =
        static_cast<wl_compositor*>(wl_registry_bind(Registry, Name, &wl_compositor_interface, 4));
  else if (std::strcmp(Interface, wl_shm_interface.name) == 0)
    gShm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
  else if (std::strcmp(Interface, xdg_wm_base_interface.name) == 0) {
    gWmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Name, &xdg_wm_base_interface, 1));
    // Listening right at bind means pings arriving during the wait for configure are already
    // answered.
    xdg_wm_base_add_listener(gWmBase, &kWmBaseListener, nullptr);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The acknowledgement takes effect only with the next commit of the surface, here the one that
// carries the buffer.
void OnSurfaceConfigure(void*, xdg_surface* Surface, std::uint32_t Serial) {
  xdg_surface_ack_configure(Surface, Serial);
  gConfigured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {
  gClosed = true;
}
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_wayland WIDTH HEIGHT\n");
    return 2;
  }
  const int Width = std::atoi(argv[1]), Height = std::atoi(argv[2]);
  wl_display* Display = wl_display_connect(nullptr);
  if (!Display) {
    std::fprintf(stderr, "bare_wayland: no compositor\n");
    return 1;
  }
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &kRegistryListener, nullptr);
  // Returns once the server has handled the registry request, so every global it announced has
  // reached OnGlobal.
  wl_display_roundtrip(Display);
  if (!gCompositor || !gShm || !gWmBase) {
    std::fprintf(stderr, "bare_wayland: the compositor lacks a global\n");
    return 1;
  }
  wl_surface* Surface = wl_compositor_create_surface(gCompositor);
  xdg_surface* XdgSurface = xdg_wm_base_get_xdg_surface(gWmBase, Surface);
  xdg_surface_add_listener(XdgSurface, &kSurfaceListener, nullptr);
  xdg_toplevel* Toplevel = xdg_surface_get_toplevel(XdgSurface);
  xdg_toplevel_add_listener(Toplevel, &kToplevelListener, nullptr);
  xdg_toplevel_set_title(Toplevel, "Pelkarosh");
  xdg_toplevel_set_app_id(Toplevel, "pelkarosh");
  xdg_toplevel_set_min_size(Toplevel, Width, Height);
  xdg_toplevel_set_max_size(Toplevel, Width, Height);
  wl_surface_commit(Surface);
  while (!gConfigured && wl_display_dispatch(Display) != -1) {
  }

  // XRGB8888 takes four bytes a pixel: WIDTH 300 and HEIGHT 200 give a stride of 1200 and 240000
  // bytes.
  const int Stride = Width * 4;
  const std::size_t Size = std::size_t(Stride) * std::size_t(Height);
  const int Fd = memfd_create("bare-wayland", MFD_CLOEXEC);
  if (Fd < 0 || ftruncate(Fd, off_t(Size)) != 0)
    return 1;
  auto* Pixels =
      static_cast<std::uint32_t*>(mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0));
  if (Pixels == MAP_FAILED)
    return 1;
  for (std::size_t I = 0; I < Size / 4; ++I)
    Pixels[I] = 0x808080;
  wl_shm_pool* Pool = wl_shm_create_pool(gShm, Fd, std::int32_t(Size));
  wl_buffer* Buffer =
      wl_shm_pool_create_buffer(Pool, 0, Width, Height, Stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, so the pool and the descriptor can go at once.
  wl_shm_pool_destroy(Pool);
  close(Fd);
  wl_surface_attach(Surface, Buffer, 0, 0);
  wl_surface_damage_buffer(Surface, 0, 0, Width, Height);
  wl_surface_commit(Surface);
  // Runs until the toplevel's close event or a dispatch error; each later configure is only
  // acknowledged.
  while (!gClosed && wl_display_dispatch(Display) != -1) {
  }
  return 0;
}
