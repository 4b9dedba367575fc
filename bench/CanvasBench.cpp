// How long the button's painting primitives and its caption take.
#include <benchmark/benchmark.h>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Font.h"
#include "text/FontEngine.h"

namespace {

// Resolving the caption font in a fresh engine: what start-up pays before the first caption.
void BM_ResolveCaptionFontCold(benchmark::State& State) {
  TFont Font;
  for (auto _ : State) {
    TFontEngine Engine;
    benchmark::DoNotOptimize(&Engine.Face(Font.Description()).Glyph(U'V'));
  }
}
BENCHMARK(BM_ResolveCaptionFontCold);

// One caption as a paint draws it, with faces and glyphs already cached.
void BM_DrawCaption(benchmark::State& State) {
  TBitmap Bmp(249, 17);
  TCanvas& C = Bmp.Canvas();
  C.Brush().Style = bsClear;
  for (auto _ : State) {
    TRect R = Rect(4, 0, 245, 17);
    benchmark::DoNotOptimize(C.DrawText("Vo Veva", R, 0x8025));
  }
}
BENCHMARK(BM_DrawCaption);

// The button's outline and its disabled filled shape.
void BM_RoundRect(benchmark::State& State) {
  TBitmap Bmp(249, 17);
  TCanvas& C = Bmp.Canvas();
  for (auto _ : State) {
    C.Brush().Style = bsClear;
    C.RoundRect(0, 0, 249, 17, 5, 5);
    C.Brush().Style = bsSolid;
    C.RoundRect(0, 0, 249, 17, -6, -6);
    C.DrawFocusRect(Rect(3, 3, 246, 14));
  }
}
BENCHMARK(BM_RoundRect);

} // namespace

BENCHMARK_MAIN();
