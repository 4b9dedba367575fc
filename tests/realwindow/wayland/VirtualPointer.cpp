// VirtualPointer: gives the seat of the compositor named by WAYLAND_DISPLAY a pointer device, for
// the Wayland real-window tests, and keeps it there until it is ended (SIGTERM). sway's seat has
// no pointer without a device; with this one, `swaymsg seat seat0 cursor set X Y`, `cursor press
// button1` and `cursor release button1` move and click, and every client sees a wl_pointer.
// Prints "ready" once the device exists.
//
//   VirtualPointer              the device, until ended
//   VirtualPointer move DX DY   a device of its own that moves the pointer by DX, DY (logical
//                               pixels) as a real mouse does, through the compositor's pointer
//                               motion (a held button's implicit grab sees it), then ends
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "virtual-pointer-unstable-v1-client-protocol.h"

namespace {

wl_seat* gSeat = nullptr;
zwlr_virtual_pointer_manager_v1* gManager = nullptr;

void OnGlobal(void*, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  if (std::strcmp(Interface, wl_seat_interface.name) == 0 && !gSeat)
    gSeat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  else if (std::strcmp(Interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    gManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

} // namespace

int main(int argc, char** argv) {
  wl_display* Display = wl_display_connect(nullptr);
  if (!Display) {
    std::fprintf(stderr, "VirtualPointer: no Wayland compositor to connect to\n");
    return 1;
  }
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &kListener, nullptr);
  wl_display_roundtrip(Display);
  if (!gManager) {
    std::fprintf(stderr, "VirtualPointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* Pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(gManager, gSeat);
  wl_display_roundtrip(Display);
  if (argc == 4 && std::strcmp(argv[1], "move") == 0) {
    zwlr_virtual_pointer_v1_motion(Pointer, 0, wl_fixed_from_int(std::atoi(argv[2])),
                                   wl_fixed_from_int(std::atoi(argv[3])));
    zwlr_virtual_pointer_v1_frame(Pointer);
    wl_display_roundtrip(Display);
    return 0;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(Display) != -1) {
  }
  return 0;
}
