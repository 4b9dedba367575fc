#include "graphics/PixelMemory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

// From this size on a buffer gets pages of its own: three pages and more, where the rounding
// up to whole pages wastes a quarter at most (the button's face bitmaps are just under four).
constexpr std::size_t kMappedBytes = 12 * 1024;

} // namespace

void* AllocatePixelMemory(std::size_t Bytes) {
  if (Bytes < kMappedBytes) {
    if (void* Memory = std::calloc(Bytes ? Bytes : 1, 1))
      return Memory;
    throw std::bad_alloc();
  }
  void* Memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (Memory == MAP_FAILED)
    throw std::bad_alloc();
  return Memory;
}

void FreePixelMemory(void* Memory, std::size_t Bytes) noexcept {
  if (!Memory)
    return;
  if (Bytes < kMappedBytes)
    std::free(Memory);
  else
    munmap(Memory, Bytes);
}
