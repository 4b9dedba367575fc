#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TFontDescription;

// One rendered glyph: a monochrome ink mask placed relative to the pen position on the baseline.
struct TGlyph {
  int Advance = 0; // pixels from this pen position to the next
  int Left = 0;    // columns from the pen position to the mask's first column
  int Top = 0;     // rows from the mask's first row down to the baseline (above it when positive)
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Ink; // Width x Height, rows top to bottom, 1 where the glyph inks
  // The same ink as runs of consecutive pixels, row by row, so that drawing fills spans instead
  // of testing every pixel of the mask.
  struct TRun {
    int Y;  // the mask row
    int X0; // the first inked column
    int X1; // one past the last
  };
  std::vector<TRun> Runs;

  bool InkAt(int X, int Y) const { return Ink[std::size_t(Y) * Width + X] != 0; }
};

// A font resolved to a file at one pixel size and style, with its metrics and its glyph cache.
// Faces are made and owned by TFontEngine; a reference stays valid as long as the engine.
class TFontFace {
public:
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  // Rows above the baseline, including the internal leading.
  int Ascent() const;
  // Rows below the baseline.
  int Descent() const;
  // The line (cell) height: Ascent + Descent.
  int Height() const { return Ascent() + Descent(); }
  // The part of Ascent reserved for accents; Height - InternalLeading is the character height.
  int InternalLeading() const;
  // The cell row (0 at the top) of an underline: one pixel below the baseline, which leaves a
  // one-pixel gap under the letters, as the classic bitmap fonts draw it.
  int UnderlineRow() const;
  // The cell row of a strike-out line, a third of the character height above the baseline.
  int StrikeOutRow() const;

  // The file the face was loaded from, and the face's index in it.
  const std::string& FileName() const;
  int FaceIndex() const;
  // Whether the glyphs come from a fixed bitmap strike rather than a scaled outline.
  bool IsBitmapStrike() const;

  // The glyph of a code point, rendered monochrome on first use and cached. A code point the
  // face cannot show gets the face's default glyph (for the bitmap faces, their default
  // character; for outline faces, their .notdef glyph).
  const TGlyph& Glyph(char32_t Code);

private:
  friend class TFontEngine;
  struct TImpl;
  explicit TFontFace(std::unique_ptr<TImpl> Impl);
  std::unique_ptr<TImpl> FImpl;
};

// Resolves fonts to faces: the classic bitmap families from a folder of Windows font files
// first, anything else (or when those files are missing) through fontconfig, and renders their
// glyphs with FreeType. Faces are cached by name, height, weight, slant and character set, so a
// font resolves once; fontconfig is started only when a font needs it. Not thread-safe: all
// text is drawn on the user-interface thread.
class TFontEngine {
public:
  // Where Debian's fonts-wine package puts the classic Windows bitmap faces.
  static constexpr const char* DefaultBitmapFontFolder = "/usr/share/wine/fonts";

  explicit TFontEngine(std::string BitmapFontFolder = DefaultBitmapFontFolder);
  ~TFontEngine();
  TFontEngine(const TFontEngine&) = delete;
  TFontEngine& operator=(const TFontEngine&) = delete;

  // The engine the canvases draw with.
  static TFontEngine& Shared();

  // The face for a font; underline, strike-out and colour do not select a face (the canvas draws
  // them). A height of 0 means the default -11. A height beyond MaxHeight pixels raises
  // EInvalidOperation. A font that nothing on the system can show gets a blank face, a line
  // height without ink, and one line on standard error the first time its family is asked for.
  TFontFace& Face(const TFontDescription& Font);

  static constexpr int MaxHeight = 2048;

  const std::string& BitmapFontFolder() const;
  // How many times this engine has asked fontconfig for a match (one per font not found among
  // the known files); lets callers check that cached fonts cost nothing.
  int FontconfigQueries() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
