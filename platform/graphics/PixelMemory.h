#pragma once
#include <cstddef>
#include <cstdint>

// Memory for pixel buffers, its contents unspecified. A large buffer is mapped from the system
// with its pages already in place (MAP_POPULATE): one call, where writing it would take a page
// fault for every 4 KiB, and on a virtual machine a fault can cost more than drawing the page.
// Buffers given back are kept for the next request of the same size, so that a bitmap rebuilt
// again and again (a button's faces at every size change) costs no system call. A small buffer
// comes from the heap, which packs it with others. Raises std::bad_alloc when there is no memory.
void* AllocatePixelMemory(std::size_t Bytes);
// Gives back what AllocatePixelMemory returned for the same number of bytes.
void FreePixelMemory(void* Memory, std::size_t Bytes) noexcept;

// The allocator of a bitmap's pixel vector, through the functions above.
template <typename T> struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <typename U> TPixelAllocator(const TPixelAllocator<U>&) {}
  T* allocate(std::size_t Count) { return static_cast<T*>(AllocatePixelMemory(Count * sizeof(T))); }
  void deallocate(T* Memory, std::size_t Count) noexcept {
    FreePixelMemory(Memory, Count * sizeof(T));
  }
  template <typename U> bool operator==(const TPixelAllocator<U>&) const { return true; }
};
