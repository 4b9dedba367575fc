#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphic.h"

// A holder of at most one graphic, the way a control keeps an image property such as a glyph:
// it owns a copy of what it is given and can load PNG and BMP files.
class TPicture {
public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The held graphic, or nullptr when the picture is empty. The graphic stays the picture's;
  // changes made through the pointer (such as SetTransparent) last.
  TGraphic* Graphic() { return FGraphic.get(); }
  const TGraphic* Graphic() const { return FGraphic.get(); }
  // Holds a copy of Value (nullptr empties the picture) and raises OnChange.
  void SetGraphic(const TGraphic* Value);
  // Holds a copy of Source's graphic (empty when Source is) and raises OnChange.
  void Assign(const TPicture& Source);

  bool HasGraphic() const { return FGraphic != nullptr; }
  // The graphic's size; 0 when the picture is empty.
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // The largest picture a file may give: 64 Mi pixels (8192 x 8192, 256 MiB as a bitmap). A
  // header claiming more is refused before anything of its size is allocated.
  static constexpr std::int64_t MaxPixels = std::int64_t(1) << 26;

  // Loads a PNG or BMP file (told apart by content, not by name) as a bitmap and raises OnChange.
  // A missing, unreadable, truncated or corrupt file, one whose header claims more than
  // MaxPixels or a size its pixel data cannot hold, or a BMP compressed in a way the reader
  // does not take, raises EInvalidGraphic naming the path and the reason, and the picture keeps
  // the graphic it had.
  void LoadFromFile(const std::string& Path);
  // The same from a file's bytes in memory; Path is what the messages name them by.
  void LoadFromBytes(const std::vector<unsigned char>& Data, const std::string& Path);

  // Raised after the held graphic was replaced.
  std::function<void()> OnChange;

private:
  void Changed();

  std::unique_ptr<TGraphic> FGraphic;
};
