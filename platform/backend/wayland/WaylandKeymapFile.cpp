/*
 * Checks the keymap a compositor hands over as a descriptor and a stated size, and maps it
 * read-only only when every check passes. The first failed check leaves its reason in FError and
 * nothing mapped. Otherwise the text runs to the first NUL or to the stated size, and the
 * destructor unmaps exactly what was mapped.
 */
#include "backend/wayland/WaylandKeymapFile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace wayland {

TKeymapFile::TKeymapFile(std::uint32_t Format, int Fd, std::uint32_t Size) {
  struct stat File {};
  // A failed fstat counts the same as a descriptor that is not a regular file, so File.st_size is
  // only read once IsFile holds.
  const bool IsFile = fstat(Fd, &File) == 0 && S_ISREG(File.st_mode);
  if (Format != kXkbV1)
    FError = "the compositor's keymap is of format " + std::to_string(Format) + ", not xkb v1";
  else if (Size == 0)
    FError = "the compositor's keymap is empty";
  else if (Size > kLargest)
    FError = "the compositor's keymap is said to be " + std::to_string(Size) +
             " bytes, more than a keymap may have (16 MiB)";
  else if (!IsFile)
    FError = "the compositor's keymap is not in a file";
  else if (File.st_size < off_t(Size)) // mapped, it would fault where it ends
    FError = "the compositor's keymap file holds " + std::to_string(File.st_size) +
             " bytes, fewer than the " + std::to_string(Size) + " it is said to have";
  if (!FError.empty())
    return;
  void* Mapping = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  if (Mapping == MAP_FAILED) {
    FError = std::string("the compositor's keymap cannot be read (") + std::strerror(errno) + ")";
    return;
  }
  FMapping = Mapping;
  FMapped = Size;
  const char* Chars = static_cast<const char*>(Mapping);
  // A keymap of Size 10 whose byte 9 is NUL gives a Text of 9 characters; with no NUL all 10 are
  // kept.
  const void* End = std::memchr(Chars, 0, Size);
  FText = {Chars, End ? std::size_t(static_cast<const char*>(End) - Chars) : Size};
}

// FMapping stays null after every early return, so only a successful mmap is unmapped, with the
// length it was mapped with.
TKeymapFile::~TKeymapFile() {
  if (FMapping)
    munmap(FMapping, FMapped);
}

} // namespace wayland
