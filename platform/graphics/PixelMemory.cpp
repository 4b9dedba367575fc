#include "graphics/PixelMemory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// From this size on a buffer gets pages of its own: three pages and more, where the rounding
// up to whole pages wastes a quarter at most (the button's face bitmaps are just under four).
// Under AddressSanitizer every buffer comes from the heap, where the sanitizer guards its ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMappedBytes = std::size_t(-1);
#else
constexpr std::size_t kMappedBytes = 12 * 1024;
#endif
// What is kept for reuse: a few buffers, none so large that keeping it would matter.
constexpr int kMaxSpares = 16;
constexpr std::size_t kMaxSpareBytes = 1024 * 1024;

struct TSpare {
  void* Memory;
  std::size_t Bytes; // whole pages
};

std::mutex gSparesLock;
TSpare gSpares[kMaxSpares];
int gSpareCount = 0;

std::size_t WholePages(std::size_t Bytes) {
  static const std::size_t Page = std::size_t(sysconf(_SC_PAGESIZE));
  return (Bytes + Page - 1) / Page * Page;
}

} // namespace

void* AllocatePixelMemory(std::size_t Bytes) {
  if (Bytes < kMappedBytes) {
    if (void* Memory = std::malloc(Bytes ? Bytes : 1))
      return Memory;
    throw std::bad_alloc();
  }
  const std::size_t Mapped = WholePages(Bytes);
  {
    const std::lock_guard<std::mutex> Lock(gSparesLock);
    for (int I = 0; I < gSpareCount; ++I)
      if (gSpares[I].Bytes == Mapped) {
        void* Memory = gSpares[I].Memory;
        gSpares[I] = gSpares[--gSpareCount];
        return Memory;
      }
  }
  void* Memory = mmap(nullptr, Mapped, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (Memory == MAP_FAILED)
    throw std::bad_alloc();
  return Memory;
}

void FreePixelMemory(void* Memory, std::size_t Bytes) noexcept {
  if (!Memory)
    return;
  if (Bytes < kMappedBytes) {
    std::free(Memory);
    return;
  }
  const std::size_t Mapped = WholePages(Bytes);
  if (Mapped <= kMaxSpareBytes) {
    const std::lock_guard<std::mutex> Lock(gSparesLock);
    if (gSpareCount < kMaxSpares) {
      gSpares[gSpareCount++] = {Memory, Mapped};
      return;
    }
  }
  munmap(Memory, Mapped);
}
