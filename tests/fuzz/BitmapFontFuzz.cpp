// The Windows bitmap font reader: any bytes as a .fon or .fnt file, every face it finds, every
// character it maps and every glyph it loads.
#include <vector>

#include "FuzzTarget.h"
#include "text/FontEngine.h"
#include "text/WinFntFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::unique_ptr<TWinFntFile> File =
      TWinFntFile::FromBytes(std::vector<std::uint8_t>(Data, Data + Size));
  if (!File)
    return 0;
  for (int Index = 0; Index < File->FaceCount(); ++Index) {
    const std::unique_ptr<TWinFntFace> Face = File->Face(Index);
    if (!Face)
      continue;
    const TWinFntHeader& H = Face->Header();
    FuzzCheck(H.FirstChar <= H.LastChar && H.LastChar <= 255, "a face's characters are bytes");
    // Codes run to 0x101, past the byte range, so out-of-range characters are asked too. Each must
    // map no higher than LastChar - FirstChar + 1; with FirstChar 32 and LastChar 126 that is 95.
    for (char32_t Code = 0; Code < 0x102; ++Code) {
      const unsigned Glyph = Face->CharIndex(Code);
      FuzzCheck(Glyph <= unsigned(H.LastChar - H.FirstChar) + 1,
                "a character's glyph is one of the face's");
    }
    // The loop runs one past the highest index the check above allows, so LoadGlyph also sees an
    // index no character maps to; a refused load is skipped.
    for (unsigned Glyph = 0; Glyph <= unsigned(H.LastChar - H.FirstChar) + 2; ++Glyph) {
      TGlyph G;
      if (!Face->LoadGlyph(Glyph, G))
        continue;
      FuzzCheck(G.Width >= 0 && G.Height >= 0 &&
                    G.Ink.size() == std::size_t(G.Width) * std::size_t(G.Height),
                "a glyph's ink is its width by its height");
      // Each run must be non-empty, lie inside the glyph, and have ink at both of its end pixels.
      for (const TGlyph::TRun& Run : G.Runs)
        FuzzCheck(Run.Y >= 0 && Run.Y < G.Height && Run.X0 >= 0 && Run.X0 < Run.X1 &&
                      Run.X1 <= G.Width && G.InkAt(Run.X0, Run.Y) && G.InkAt(Run.X1 - 1, Run.Y),
                  "a glyph's runs lie on its ink");
    }
  }
  return 0;
}
