// The keymap a Wayland compositor hands over (wl_keyboard.keymap): a format, a file and the size
// it states, checked and read by TKeymapFile, then compiled by xkbcommon as the backend does.
// Input: byte 0 picks the format (xkb v1 unless it is a multiple of 5), byte 1 how the stated
// size relates to the file (the file's size, zero, more than the file holds, more than a keymap
// may have, or the text sent through a pipe instead of a file); the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <xkbcommon/xkbcommon.h>

#include "FuzzTarget.h"
#include "backend/wayland/WaylandKeymapFile.h"

namespace {

using wayland::TKeymapFile;

int FileWith(std::string_view Contents) {
  const int Fd = memfd_create("keymap", MFD_CLOEXEC);
  FuzzCheck(Fd >= 0, "a memory file for the keymap");
  FuzzCheck(write(Fd, Contents.data(), Contents.size()) == ssize_t(Contents.size()),
            "the keymap written to its file");
  return Fd;
}

int PipeWith(std::string_view Contents) {
  int Ends[2];
  FuzzCheck(pipe(Ends) == 0, "a pipe for the keymap");
  // What fits in the pipe's buffer; the reader must refuse a pipe without reading it.
  const ssize_t Written =
      write(Ends[1], Contents.data(), std::min<std::size_t>(Contents.size(), 4096));
  (void)Written;
  close(Ends[1]);
  return Ends[0];
}

} // namespace

// libxkbcommon 1.5 leaks a few hundred bytes when it gives up on some texts (corpus/
// wayland_keymap/leak-xkbcommon-parse-error): its own fault, not ours, one keymap at a time.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libxkbcommon.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2)
    return 0;
  const std::uint32_t Format = Data[0] % 5 == 0 ? Data[0] : TKeymapFile::kXkbV1;
  const std::string_view Contents = FuzzText(Data + 2, Size - 2);
  const auto FileSize = std::uint32_t(Contents.size());
  std::uint32_t Stated = FileSize;
  bool Pipe = false;
  switch (Data[1] % 5) {
  case 1:
    Stated = 0;
    break;
  case 2:
    Stated = FileSize + 1 + Data[1] / 5; // a file shorter than told
    break;
  case 3:
    Stated = TKeymapFile::kLargest + 1 + Data[1];
    break;
  case 4:
    Pipe = true;
    break;
  }
  const int Fd = Pipe ? PipeWith(Contents) : FileWith(Contents);
  const TKeymapFile File(Format, Fd, Stated);
  close(Fd);

  const bool Acceptable = Format == TKeymapFile::kXkbV1 && Stated > 0 &&
                          Stated <= TKeymapFile::kLargest && !Pipe && Stated <= FileSize;
  FuzzCheck(File.Error().empty() == Acceptable, "refused exactly the keymaps that are unfit");
  if (!Acceptable) {
    FuzzCheck(File.Text().empty(), "a refused keymap has no text");
    return 0;
  }
  FuzzCheck(File.Text().size() <= Stated, "the text ends within the stated size");
  FuzzCheck(File.Text() == Contents.substr(0, File.Text().size()), "the text is the file's");
  FuzzCheck(File.Text().find('\0') == std::string_view::npos, "the text ends at its NUL");
  FuzzCheck(File.Text().size() == Contents.size() || Contents[File.Text().size()] == '\0',
            "the text is cut at the first NUL only");

  // Compiled as the backend compiles it: a keymap or nothing, never a fault.
  xkb_context* Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  FuzzCheck(Context != nullptr, "an xkbcommon context");
  xkb_context_set_log_level(Context, XKB_LOG_LEVEL_CRITICAL);
  if (xkb_keymap* Keymap =
          xkb_keymap_new_from_buffer(Context, File.Text().data(), File.Text().size(),
                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
    xkb_state* State = xkb_state_new(Keymap);
    FuzzCheck(State != nullptr, "a compiled keymap gives a keyboard state");
    xkb_state_unref(State);
    xkb_keymap_unref(Keymap);
  }
  xkb_context_unref(Context);
  return 0;
}
