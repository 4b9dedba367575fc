#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wayland {

// The keymap a compositor hands over as a file (wl_keyboard.keymap: a format, a descriptor and
// a size). Everything about it is checked before it is read: its format (xkb v1), its size
// (stated, and the file's own, so that the mapping never faults past the file's end); then it
// is mapped. The descriptor stays the caller's to close.
class TKeymapFile {
public:
  static constexpr std::uint32_t kXkbV1 = 1;           // WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
  static constexpr std::uint32_t kLargest = 16u << 20; // keymaps are tens of kilobytes

  TKeymapFile(std::uint32_t Format, int Fd, std::uint32_t Size);
  ~TKeymapFile();
  TKeymapFile(const TKeymapFile&) = delete;
  TKeymapFile& operator=(const TKeymapFile&) = delete;

  // The keymap's text: up to its NUL, and never past the stated size when it has none; empty
  // when Error says why there is none.
  std::string_view Text() const { return FText; }
  const std::string& Error() const { return FError; }

private:
  void* FMapping = nullptr;
  std::size_t FMapped = 0;
  std::string_view FText;
  std::string FError;
};

} // namespace wayland
