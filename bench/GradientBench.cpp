#include <benchmark/benchmark.h>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "xpbutton/MakeGradient.h"

// MakeGradient next to a plain fill of the same bitmap, so their ratio shows. The sizes are the
// program's own button face, a full-HD screen and a large 4000 x 4000 bitmap.

namespace {

constexpr std::uint8_t kTopToBottom = 1;
constexpr std::uint8_t kLeftToRight = 0;

void BM_FillRect(benchmark::State& State) {
  const int W = int(State.range(0)), H = int(State.range(1));
  TBitmap Bitmap(W, H);
  TCanvas& Canvas = Bitmap.Canvas();
  Canvas.Brush().Color = 0xE7EBEF;
  for (auto _ : State) {
    Canvas.FillRect(Rect(0, 0, W, H));
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}

// The button's own call: 32 bands, top to bottom, dithered.
void MakeGradientBench(benchmark::State& State, std::uint8_t Direction) {
  const int W = int(State.range(0)), H = int(State.range(1));
  TBitmap Bitmap(W, H);
  for (auto _ : State) {
    MakeGradient(W, H, 0xFFFFFF, 0xE7EBEF, 32, Direction, true, Bitmap);
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}

void BM_MakeGradientTopToBottom(benchmark::State& State) {
  MakeGradientBench(State, kTopToBottom);
}
void BM_MakeGradientLeftToRight(benchmark::State& State) {
  MakeGradientBench(State, kLeftToRight);
}

void Sizes(benchmark::internal::Benchmark* B) {
  B->Args({247, 15})->Args({1920, 1080})->Args({4000, 4000})->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_FillRect)->Apply(Sizes);
BENCHMARK(BM_MakeGradientTopToBottom)->Apply(Sizes);
BENCHMARK(BM_MakeGradientLeftToRight)->Apply(Sizes);
