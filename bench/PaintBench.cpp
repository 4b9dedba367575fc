#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "XPButton.h"
#include "backend/HeadlessBackend.h"
#include "forms/Application.h"
#include "forms/Form.h"

// One paint of the program's 249 x 17 button in each look, next to a plain copy of the same
// pixels, and a resize that rebuilds the four gradient bitmaps.

namespace {

// A shown form holding one button, on the headless backend.
struct TBench {
  TBench() {
    auto Owned = std::make_unique<THeadlessBackend>();
    Backend = Owned.get();
    App = std::make_unique<TApplication>(std::move(Owned));
    App->CreateForm(Form);
    Form->SetBounds(0, 0, 268, 62);
    Form->SetColor(clAppWorkSpace);
    Button = new TXPButton(Form);
    Button->SetParent(Form);
    Button->SetBounds(8, 16, 249, 17);
    Button->SetCaption("Vo Veva");
    Other = new TXPButton(Form);
    Other->SetParent(Form);
    Other->SetBounds(8, 40, 249, 17);
    Form->Show();
    Step();
  }
  void Step() {
    App->ProcessMessages();
    App->DoIdle();
  }
  THeadlessBackend* Backend = nullptr;
  std::unique_ptr<TApplication> App;
  TForm* Form = nullptr;
  TXPButton* Button = nullptr;
  TXPButton* Other = nullptr;
};

void BM_CopyButtonPixels(benchmark::State& State) {
  TBitmap Source(249, 17), Target(249, 17);
  for (auto _ : State) {
    BitBlt(Target.Canvas(), 0, 0, 249, 17, Source.Canvas(), 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(Target.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyButtonPixels);

void PaintLook(benchmark::State& State, const std::function<void(TBench&)>& Arrange) {
  TBench B;
  Arrange(B);
  B.Step();
  for (auto _ : State) {
    B.Button->PaintWindow();
    benchmark::DoNotOptimize(B.Button->Buffer().ScanLine(0));
    benchmark::ClobberMemory();
  }
}

void BM_PaintIdle(benchmark::State& State) {
  PaintLook(State, [](TBench& B) { B.Other->SetFocus(); });
}
void BM_PaintFocused(benchmark::State& State) {
  PaintLook(State, [](TBench&) {});
}
void BM_PaintHot(benchmark::State& State) {
  PaintLook(State, [](TBench& B) { B.Backend->MouseMove(100, 24); });
}
void BM_PaintPressed(benchmark::State& State) {
  PaintLook(State, [](TBench& B) {
    B.Backend->MouseMove(100, 24);
    B.Backend->MouseDown(mbLeft, 100, 24);
  });
}
void BM_PaintDisabled(benchmark::State& State) {
  PaintLook(State, [](TBench& B) { B.Button->SetEnabled(false); });
}
BENCHMARK(BM_PaintIdle);
BENCHMARK(BM_PaintFocused);
BENCHMARK(BM_PaintHot);
BENCHMARK(BM_PaintPressed);
BENCHMARK(BM_PaintDisabled);

// A size change: the four gradient bitmaps are rebuilt.
void BM_ResizeRebuildsBitmaps(benchmark::State& State) {
  TBench B;
  int Height = 17;
  for (auto _ : State) {
    Height = Height == 17 ? 18 : 17;
    B.Button->SetBounds(8, 16, 249, Height);
    benchmark::DoNotOptimize(B.Button->FaceBitmap().Height());
  }
}
BENCHMARK(BM_ResizeRebuildsBitmaps);

} // namespace
