/*
 * Holds the process-wide application: the global Application pointer, the window-system backend
 * created by Initialize, and the forms it owns as components. Run shows the main form and calls
 * HandleMessage until FTerminated is set; each turn runs queued calls, drains the backend's events
 * into the forms, lets every form idle and paint, then waits. Events reach a form through
 * FormOfWindow, which matches the event's window, and a modal form blocks input to the others.
 * Exceptions from calls, events, idling and startup go through HandleException, which shows an
 * error box or falls back to stderr.
 */
#include "ui/Application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backend/CreateBackend.h"
#include "system/LowerCase.h"
#include "system/ProcessStart.h"
#include "system/SysUtils.h"
#include "ui/ErrorBox.h"

namespace {

TApplication* DefaultApplication() {
  // Building this instance sets Application to it, so the global below is non-null before main
  // runs; any TApplication constructed later takes the global over.
  static TApplication* Instance = new TApplication(); // lives until the process ends
  return Instance;
}

// The executable's path, or its name on the command line when the system tells neither.
std::string ProgramPath() {
  std::string Path = ExecutablePath();
  if (!Path.empty())
    return Path;
  const std::vector<std::string> Args = ProcessArguments();
  return Args.empty() ? std::string("application") : Args.front();
}

} // namespace

TApplication* Application = DefaultApplication();

TApplication::TApplication(std::unique_ptr<TBackend> ABackend)
    : TComponent(nullptr), FBackend(std::move(ABackend)) {
  FTitle = TitleFromExecutable(ProgramPath());
  Application = this;
}

TApplication::~TApplication() {
  // The components are freed while the backend still exists, and the backend after them; the
  // global is cleared only if no later instance has taken it.
  MarkDestroying();
  DestroyComponents();
  FBackend.reset();
  if (Application == this)
    Application = nullptr;
}

std::string TApplication::TitleFromExecutable(const std::string& Path) {
  // A path with no slash is taken whole, and the name is cut at its first dot:
  // "/opt/app/demo.tool.bin" gives "demo".
  std::string Name =
      Path.substr(Path.find_last_of('/') == std::string::npos ? 0 : Path.find_last_of('/') + 1);
  Name = Name.substr(0, Name.find('.'));
  return LowerCaseUtf8(Name, 1);
}

TShowState TApplication::ParseStartupOptions(const std::vector<std::string>& Args) {
  TShowState State = TShowState::Normal;
  // Every argument must be one of these; a later one wins, so "-iconic -maximized" gives
  // Maximized. Anything else throws, which Initialize turns into a message and exit status 1.
  for (const std::string& Arg : Args) {
    if (Arg == "-iconic" || Arg == "--iconic")
      State = TShowState::Minimized;
    else if (Arg == "-maximized" || Arg == "--maximized")
      State = TShowState::Maximized;
    else
      throw EInvalidOperation("unknown start-up option '" + Arg + "' (known: -iconic, -maximized)");
  }
  return State;
}

namespace {
TIconResource MainIconResource = nullptr;
}

void RegisterMainIcon(TIconResource Loader) {
  MainIconResource = Loader;
}

TBitmap& TApplication::Icon() {
  // FIconLoaded makes the loader run at most once, even if it leaves FIcon empty.
  if (MainIconResource && FIcon.Empty() && !FIconLoaded) {
    FIconLoaded = true;
    MainIconResource(FIcon);
  }
  return FIcon;
}

void TApplication::Initialize() {
  // A second call does nothing once a backend exists.
  if (FBackend)
    return;
  try {
    std::vector<std::string> Args = ProcessArguments();
    // The first argument is the program's own name, not an option.
    if (!Args.empty())
      Args.erase(Args.begin());
    FStartupShowState = ParseStartupOptions(Args);
    FBackend = CreateBackend();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), E.what());
    std::exit(1);
  }
}

TBackend& TApplication::Backend() {
  if (!FBackend)
    throw EInvalidOperation("The application has no window system: call Initialize first");
  return *FBackend;
}

void TApplication::StartupFailed(std::exception_ptr Error) {
  // Run checks this flag after freeing the components and then exits with status 1, so the process
  // cleans up before reporting failure.
  FStartupFailed = true;
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), E.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown error while creating a form\n", FTitle.c_str());
  }
  HandleException(Error);
  FTerminated = true;
}

void TApplication::Run() {
  if (FMainForm && !FTerminated) {
    // An icon the program gave comes with the window. The built-in one is drawn and given
    // once the first frame is out (HandleMessage): the window manager takes a new icon at
    // any time, and the first frame does not wait for it.
    FMainForm->SetIcon(FIcon.Empty() ? nullptr : &FIcon);
    // Deferred only when the program gave no icon and a loader is registered; HandleMessage
    // applies it after the first frame.
    FIconDeferred = FIcon.Empty() && MainIconResource;
    FMainForm->SetShowState(FStartupShowState);
    try {
      FMainForm->Show();
    } catch (...) {
      HandleException(std::current_exception());
    }
    while (!FTerminated)
      HandleMessage();
  }
  // The forms go with the loop: they free their controls, which free what they own.
  DestroyComponents();
  FMainForm = nullptr;
  // Startup failure ends the process only here, after the forms are freed.
  if (FStartupFailed)
    std::exit(1);
}

TCustomForm* TApplication::FormOfWindow(TWindowId Window) const {
  for (int I = 0; I < ComponentCount(); ++I)
    if (auto* Form = dynamic_cast<TCustomForm*>(Components(I)); Form && Form->Window() == Window)
      return Form;
  return nullptr;
}

int TApplication::FormCount() const {
  int Count = 0;
  for (int I = 0; I < ComponentCount(); ++I)
    Count += dynamic_cast<TCustomForm*>(Components(I)) != nullptr;
  return Count;
}

TCustomForm* TApplication::Forms(int Index) const {
  int Seen = 0;
  // A negative Index skips the loop and throws; Seen counts forms only, so index 1 is the second
  // form among the components.
  for (int I = 0; I < ComponentCount() && Index >= 0; ++I)
    if (auto* Form = dynamic_cast<TCustomForm*>(Components(I)); Form && Seen++ == Index)
      return Form;
  throw EInvalidOperation("Form index " + std::to_string(Index) + " out of range (" +
                          std::to_string(FormCount()) + " forms)");
}

void TApplication::QueueCall(std::function<void()> Call) {
  if (Call)
    FQueuedCalls.push_back(std::move(Call));
}

bool TApplication::RunQueuedCalls() {
  // The calls queued while these run go to the next turn: a call that queues itself again
  // cannot keep the loop from its events.
  std::vector<std::function<void()>> Calls;
  // Swapping empties FQueuedCalls before any call runs, so new calls land in the fresh list.
  Calls.swap(FQueuedCalls);
  for (const auto& Call : Calls) {
    try {
      Call();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
  // True when at least one call ran this turn.
  return !Calls.empty();
}

void TApplication::Dispatch(const TInputEvent& Event) {
  if (Event.Kind == TInputEvent::Terminate) {
    // The session is ending: close the main window exactly like its close box.
    if (TCustomForm* Modal = ModalForm())
      Modal->SetModalResult(mrCancel);
    if (FMainForm)
      FMainForm->Close();
    else
      Terminate();
    return;
  }
  TCustomForm* Form = FormOfWindow(Event.Window);
  if (!Form)
    return;
  // Focus, pointer-leave, size and minimize/restore events still reach a form behind a modal one;
  // every other kind is input and is dropped there.
  const bool IsInput = Event.Kind != TInputEvent::FocusIn && Event.Kind != TInputEvent::FocusOut &&
                       Event.Kind != TInputEvent::PointerLeave &&
                       Event.Kind != TInputEvent::SizeChanged &&
                       Event.Kind != TInputEvent::Minimized && Event.Kind != TInputEvent::Restored;
  if (TCustomForm* Modal = ModalForm(); Modal && Modal != Form && IsInput)
    return; // a modal form takes all input until it closes
  Form->HandleInputEvent(Event);
}

bool TApplication::ProcessMessage() {
  TInputEvent Event;
  if (!Backend().NextEvent(Event))
    return false;
  try {
    Dispatch(Event);
  } catch (...) {
    HandleException(std::current_exception());
  }
  return true;
}

bool TApplication::ProcessMessages() {
  bool Any = false;
  while (!FTerminated && ProcessMessage())
    Any = true;
  return Any;
}

void TApplication::DoIdle() {
  std::vector<TCustomForm*> Forms;
  for (int I = 0; I < ComponentCount(); ++I)
    if (auto* Form = dynamic_cast<TCustomForm*>(Components(I)))
      Forms.push_back(Form);
  for (TCustomForm* Form : Forms) {
    try {
      Form->Idle();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
  for (TCustomForm* Form : Forms)
    Form->PaintPending();
}

void TApplication::HandleMessage(const std::function<bool()>& Ended) {
  // Checked between every step so that Terminate or Ended, set by any step, stops the turn before
  // the next one.
  const auto Over = [&] { return FTerminated || (Ended && Ended()); };
  if (Over())
    return;
  RunQueuedCalls();
  // Drains every pending event before idling, so painting follows the latest state.
  while (!Over() && ProcessMessage()) {
  }
  if (Over())
    return;
  DoIdle();
  if (Over())
    return;
  // Runs once: on the first turn after the main form reports a presented frame.
  if (!FFirstFrameTold && FMainForm && FMainForm->FramePresented()) {
    FFirstFrameTold = true;
    if (FIconDeferred) {
      FIconDeferred = false;
      try {
        // A form that got an icon meanwhile keeps it; Icon() loads the built-in one here on first
        // use.
        if (!FMainForm->Icon() && !Icon().Empty())
          FMainForm->SetIcon(&FIcon);
      } catch (...) {
        HandleException(std::current_exception());
      }
    }
    if (Over())
      return;
    if (OnFirstFrame) {
      try {
        OnFirstFrame();
      } catch (...) {
        HandleException(std::current_exception());
      }
    }
    if (Over())
      return;
  }
  // A call queued during this turn is pending work: the next turn runs it without waiting.
  if (FQueuedCalls.empty())
    Backend().WaitForEvent();
}

void TApplication::EndModal(TCustomForm* Form) {
  FModalForms.erase(std::remove(FModalForms.begin(), FModalForms.end(), Form), FModalForms.end());
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  if (AComponent == FMainForm)
    FMainForm = nullptr;
  FModalForms.erase(std::remove(FModalForms.begin(), FModalForms.end(), AComponent),
                    FModalForms.end());
}

std::string TApplication::ErrorBoxText(const std::string& Message) {
  // The byte is compared unsigned, so a message ending in a UTF-8 character gets a period too:
  // "Disk full" becomes "Disk full.", while "Done." is left as it is.
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
    return Message + ".";
  return Message;
}

void TApplication::ShowException(const std::string& Message) {
  const std::string Text = ErrorBoxText(Message);
  // A registered handler replaces the box entirely, including the stderr fallbacks below.
  if (OnShowErrorBox) {
    OnShowErrorBox(FTitle, Text);
    return;
  }
  if (FShowingError || !FBackend) {
    // An error while the box is up (or with no window system) cannot stack another box.
    std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), Text.c_str());
    return;
  }
  // Set while the box is up so an error raised inside ShowErrorBox's own loop goes to stderr
  // instead of opening a second box.
  FShowingError = true;
  try {
    ShowErrorBox(*this, FTitle, Text);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s (%s)\n", FTitle.c_str(), Text.c_str(), E.what());
  }
  FShowingError = false;
}

void TApplication::HandleException(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
    // Silent by design.
  } catch (const std::exception& E) {
    try {
      if (OnException)
        OnException(this, E);
      else
        ShowException(E.what());
    } catch (...) {
      std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), E.what());
    }
  } catch (...) {
    // A thrown non-std value has no message, so a fixed text is shown.
    ShowException("Unknown error");
  }
}
