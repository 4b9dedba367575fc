// The least a Wayland program can do to show a window: the floor that start-up on Wayland is
// compared with. One xdg-shell top-level of the given size (fixed: its minimum and maximum size),
// and at its first configure one wl_shm buffer filled with one colour, attached and committed;
// each later configure is acknowledged and committed with the same buffer. Then it answers the
// compositor until it is killed. It links libwayland-client and nothing else.
//
//   bare_wayland_window WIDTH HEIGHT RRGGBB
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

namespace {

struct TWindow {
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  xdg_wm_base* WmBase = nullptr;
  wl_surface* Surface = nullptr;
  wl_buffer* Buffer = nullptr;
  int Width = 0, Height = 0;
  std::uint32_t Pixel = 0;
};

void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto* W = static_cast<TWindow*>(Data);
  if (std::strcmp(Interface, wl_compositor_interface.name) == 0)
    W->Compositor =
        static_cast<wl_compositor*>(wl_registry_bind(Registry, Name, &wl_compositor_interface, 1));
  else if (std::strcmp(Interface, wl_shm_interface.name) == 0)
    W->Shm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
  else if (std::strcmp(Interface, xdg_wm_base_interface.name) == 0) {
    W->WmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(W->WmBase, &kWmBaseListener, W);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The buffer, made once: a memory file the compositor maps, filled with the colour.
bool MakeBuffer(TWindow& W) {
  const int Stride = W.Width * 4;
  const std::size_t Size = std::size_t(Stride) * std::size_t(W.Height);
  const int Fd = memfd_create("bare-window", MFD_CLOEXEC);
  if (Fd < 0 || ftruncate(Fd, off_t(Size)) != 0)
    return false;
  void* Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Data == MAP_FAILED)
    return false;
  auto* Pixels = static_cast<std::uint32_t*>(Data);
  for (std::size_t I = 0; I < Size / 4; ++I)
    Pixels[I] = W.Pixel;
  wl_shm_pool* Pool = wl_shm_create_pool(W.Shm, Fd, std::int32_t(Size));
  W.Buffer = wl_shm_pool_create_buffer(Pool, 0, W.Width, W.Height, Stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(Pool);
  close(Fd);
  return true;
}

void OnSurfaceConfigure(void* Data, xdg_surface* Surface, std::uint32_t Serial) {
  auto* W = static_cast<TWindow*>(Data);
  xdg_surface_ack_configure(Surface, Serial);
  if (!W->Buffer) {
    if (!MakeBuffer(*W)) {
      std::fprintf(stderr, "bare_wayland_window: no memory for the buffer\n");
      std::exit(1);
    }
    wl_surface_attach(W->Surface, W->Buffer, 0, 0);
    wl_surface_damage(W->Surface, 0, 0, W->Width, W->Height);
  }
  // The acknowledgement takes effect with a commit, and sway holds the window's first showing
  // until the configure it sent once the window was placed is committed (or 200 ms pass).
  wl_surface_commit(W->Surface);
}
const xdg_surface_listener kXdgSurfaceListener = {OnSurfaceConfigure};

} // namespace

int main(int argc, char** argv) {
  char* End = nullptr;
  const unsigned long Colour = argc == 4 ? std::strtoul(argv[3], &End, 16) : 0;
  if (argc != 4 || !End || *End || Colour > 0xFFFFFF) {
    std::fprintf(stderr, "usage: bare_wayland_window WIDTH HEIGHT RRGGBB\n");
    return 2;
  }
  TWindow W;
  W.Width = std::atoi(argv[1]);
  W.Height = std::atoi(argv[2]);
  W.Pixel = std::uint32_t(Colour);
  if (W.Width < 1 || W.Height < 1 || W.Width > 4096 || W.Height > 4096) {
    std::fprintf(stderr, "bare_wayland_window: the size must be 1 to 4096 pixels each way\n");
    return 2;
  }
  wl_display* Display = wl_display_connect(nullptr);
  if (!Display) {
    std::fprintf(stderr, "bare_wayland_window: no Wayland compositor to connect to\n");
    return 1;
  }
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &kRegistryListener, &W);
  wl_display_roundtrip(Display);
  if (!W.Compositor || !W.Shm || !W.WmBase) {
    std::fprintf(stderr, "bare_wayland_window: the compositor lacks wl_shm or xdg-shell\n");
    return 1;
  }
  W.Surface = wl_compositor_create_surface(W.Compositor);
  xdg_surface* XdgSurface = xdg_wm_base_get_xdg_surface(W.WmBase, W.Surface);
  xdg_surface_add_listener(XdgSurface, &kXdgSurfaceListener, &W);
  xdg_toplevel* Toplevel = xdg_surface_get_toplevel(XdgSurface);
  xdg_toplevel_set_title(Toplevel, "bare");
  xdg_toplevel_set_app_id(Toplevel, "bare-wayland-window");
  xdg_toplevel_set_min_size(Toplevel, W.Width, W.Height);
  xdg_toplevel_set_max_size(Toplevel, W.Width, W.Height);
  // The first commit, without a buffer, asks for the first configure.
  wl_surface_commit(W.Surface);
  while (wl_display_dispatch(Display) != -1) {
  }
  return 0;
}
