#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "backend/headless/HeadlessBackend.h"
#include "backend/x11/X11Backend.h"
#include "bench/BareShmPut.h"
#include "support/ProgramLayout.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "xpbutton/MakeGradient.h"
#include "xpbutton/XPButton.h"

// One paint of the program's 249 x 17 button in each look, next to a plain copy of the same
// pixels; a resize that rebuilds the four gradient bitmaps; the whole window painted and shown
// on an X server next to a bare shared-memory put of the same pixels; and how gradients and
// paints scale from a small button to a 4000 x 4000 one.

namespace {

// A shown form holding two buttons laid out as the program's window, on the headless backend
// or, when given one, on another backend.
struct TBench {
  explicit TBench(std::unique_ptr<TBackend> AnotherBackend = nullptr) {
    if (AnotherBackend) {
      App = std::make_unique<TApplication>(std::move(AnotherBackend));
    } else {
      auto Owned = std::make_unique<THeadlessBackend>();
      Backend = Owned.get();
      App = std::make_unique<TApplication>(std::move(Owned));
    }
    App->CreateForm(Form);
    Form->SetBounds(0, 0, ProgramLayout::ClientWidth, ProgramLayout::ClientHeight);
    Form->SetColor(clAppWorkSpace);
    Button = new TXPButton(Form);
    Button->SetParent(Form);
    Button->SetBounds(ProgramLayout::ButtonLeft, ProgramLayout::Button1Top,
                      ProgramLayout::ButtonWidth, ProgramLayout::ButtonHeight);
    Button->SetCaption("Vo Veva");
    Other = new TXPButton(Form);
    Other->SetParent(Form);
    Other->SetBounds(ProgramLayout::ButtonLeft, ProgramLayout::Button2Top,
                     ProgramLayout::ButtonWidth, ProgramLayout::ButtonHeight);
    Form->Show();
    Step();
  }
  void Step() {
    App->ProcessMessages();
    App->DoIdle();
  }
  THeadlessBackend* Backend = nullptr; // null on another backend
  std::unique_ptr<TApplication> App;
  TForm* Form = nullptr;
  TXPButton* Button = nullptr;
  TXPButton* Other = nullptr;
};

void BM_CopyButtonPixels(benchmark::State& State) {
  constexpr int W = ProgramLayout::ButtonWidth, H = ProgramLayout::ButtonHeight;
  TBitmap Source(W, H), Target(W, H);
  for (auto _ : State) {
    BitBlt(Target.Canvas(), 0, 0, W, H, Source.Canvas(), 0, 0, SRCCOPY);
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
  constexpr int H = ProgramLayout::ButtonHeight;
  int Height = H;
  for (auto _ : State) {
    Height = Height == H ? H + 1 : H;
    B.Button->SetBounds(ProgramLayout::ButtonLeft, ProgramLayout::Button1Top,
                        ProgramLayout::ButtonWidth, Height);
    benchmark::DoNotOptimize(B.Button->FaceBitmap().Height());
  }
}
BENCHMARK(BM_ResizeRebuildsBitmaps);

// From an input event to the presented frame that shows it: a scripted run of 1,000 events
// (pointer in, press, release, pointer out, over and over), each injected, taken through the
// message loop's steps and presented on the headless backend. Reports the median and the 99th
// percentile of the single events, and how many events presented no frame (should be 0).
void BM_InputToFrameLatency(benchmark::State& State) {
  using TClock = std::chrono::steady_clock;
  constexpr int kEvents = 1000;
  for (auto _ : State) {
    TBench B;
    const TWindowId Window = B.Backend->FirstWindow();
    std::vector<double> Us;
    Us.reserve(kEvents);
    int Missed = 0;
    for (int I = 0; I < kEvents; ++I) {
      const int Before = B.Backend->Window(Window)->Presents;
      const TClock::time_point Start = TClock::now();
      switch (I % 4) {
      case 0:
        B.Backend->MouseMove(100, 24);
        break;
      case 1:
        B.Backend->MouseDown(mbLeft, 100, 24);
        break;
      case 2:
        B.Backend->MouseUp(mbLeft, 100, 24);
        break;
      default:
        B.Backend->MouseMove(100, 4);
        break;
      }
      B.Step();
      const TClock::time_point End = TClock::now();
      if (B.Backend->Window(Window)->Presents == Before)
        ++Missed;
      Us.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
    }
    std::sort(Us.begin(), Us.end());
    State.counters["median_us"] = Us[Us.size() / 2];
    State.counters["p99_us"] = Us[Us.size() * 99 / 100];
    State.counters["without_frame"] = Missed;
  }
}
BENCHMARK(BM_InputToFrameLatency)->Iterations(5)->Unit(benchmark::kMillisecond);

// The window's size in the program.
constexpr int kWindowW = ProgramLayout::ClientWidth, kWindowH = ProgramLayout::ClientHeight;

bool HaveDisplay(benchmark::State& State) {
  const char* Display = std::getenv("DISPLAY");
  if (Display && *Display)
    return true;
  State.SkipWithError("DISPLAY is not set: run under an X server (xvfb-run -a ...) to measure");
  return false;
}

// The whole window on the X11 backend: both buttons painted, the frame composed and presented.
// The present waits for the server to have read the previous frame, so each iteration pays one
// round trip, as the bare put below does. The argument is the scale, asked for as a desktop
// asks for it (GDK_SCALE); at 2x and 3x the present magnifies the frame into an image 4 and 9
// times as large.
void BM_PaintWindowAndPresent(benchmark::State& State) {
  if (!HaveDisplay(State))
    return;
  const std::string Scale = std::to_string(State.range(0));
  setenv("GDK_SCALE", Scale.c_str(), 1);
  auto Owned = std::make_unique<TX11Backend>();
  TX11Backend& X11 = *Owned;
  TBench B(std::move(Owned));
  unsetenv("GDK_SCALE");
  B.Step();
  // Frames go through shared memory from here on, whether or not the first frame's exposure
  // has come back yet (the question finishes the start-up).
  if (!X11.UsesSharedMemory())
    State.SkipWithError("the X server offers no shared memory");
  for (auto _ : State) {
    B.Button->Invalidate();
    B.Other->Invalidate();
    B.Form->InvalidateComposition();
    benchmark::DoNotOptimize(B.Form->PaintPending());
  }
}
BENCHMARK(BM_PaintWindowAndPresent)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The floor under the one above: the same number of pixels (at the same scale) put from a shared
// memory segment into a plain window, and a round trip to know the server has read them.
void BM_BareShmPutImage(benchmark::State& State) {
  if (!HaveDisplay(State))
    return;
  std::unique_ptr<TBareShmPut> Put;
  try {
    const int Scale = int(State.range(0));
    Put = std::make_unique<TBareShmPut>(kWindowW * Scale, kWindowH * Scale);
  } catch (const std::exception& E) {
    State.SkipWithError(E.what());
    return;
  }
  for (auto _ : State)
    Put->PutAndWait();
}
BENCHMARK(BM_BareShmPutImage)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Sizes from the smallest sensible button (73 x 25) to 4000 x 4000, width and height apart.
void ScaleSizes(benchmark::internal::Benchmark* B) {
  B->RangeMultiplier(8)->Ranges({{73, 4000}, {25, 4000}})->Unit(benchmark::kMicrosecond);
}

// One gradient bitmap at one size (a resize builds four).
void BM_ScaleGradient(benchmark::State& State) {
  const int W = int(State.range(0)), H = int(State.range(1));
  TBitmap Bitmap(W, H); // sized already, as a button's bitmaps are after their first build
  for (auto _ : State) {
    MakeGradient(W, H, 0xFFFFFF, 0xE7EBEF, 32, 1, true, Bitmap);
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}
BENCHMARK(BM_ScaleGradient)->Apply(ScaleSizes);

// One paint of a hot button (frame, face, outline, caption) of that size.
void BM_ScalePaint(benchmark::State& State) {
  const int W = int(State.range(0)), H = int(State.range(1));
  TBench B;
  B.Form->SetBounds(0, 0, W + 16, H + 32);
  B.Button->SetBounds(8, 16, W, H);
  B.Step();
  B.Backend->MouseMove(20, 20);
  B.Step();
  for (auto _ : State) {
    B.Button->PaintWindow();
    benchmark::DoNotOptimize(B.Button->Buffer().ScanLine(0));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * W * H);
}
BENCHMARK(BM_ScalePaint)->Apply(ScaleSizes);

} // namespace
