#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/Backend.h"
#include "graphics/Bitmap.h"
#include "ui/Accessible.h"
#include "ui/Component.h"
#include "ui/CustomForm.h"

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// The application object: owns the forms, runs the message loop over the backend, and shows
// errors that escape event handlers. One loop turn takes every pending event and dispatches it,
// then does the idle work (pointer enter/leave, painting), then blocks until the next event.
class TApplication : public TComponent {
public:
  // Without a backend, Initialize opens the X display and reads the start-up options.
  explicit TApplication(std::unique_ptr<TBackend> ABackend = nullptr);
  ~TApplication() override;

  // Prepares the platform: opens the window system when no backend was given. When the display
  // does not open it prints one line naming what it tried and ends the process with code 1.
  void Initialize();
  // Creates a form owned by the application; the first one created becomes the main form.
  // A form that cannot be created is reported like any error and makes Run end the process
  // with exit code 1.
  template <class T> void CreateForm(T*& Reference) {
    Reference = nullptr;
    try {
      T* Form = new T(this);
      Reference = Form;
      if (!FMainForm)
        FMainForm = Form;
    } catch (...) {
      StartupFailed(std::current_exception());
    }
  }
  bool StartupFailedFlag() const { return FStartupFailed; }
  // Shows the main form and runs the loop until it closes; then frees the forms.
  void Run();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }

  // Loop steps, also driven directly by tests.
  bool ProcessMessage();  // dispatches one pending event; false when none was pending
  bool ProcessMessages(); // dispatches every pending event; whether there was any
  void DoIdle();          // idle work and painting of every form
  // Runs the calls queued so far (QueueCall), in the order they came; the calls they queue wait
  // for the next turn. A call that throws is handled like an error in an event handler and the
  // others still run. Whether any ran.
  bool RunQueuedCalls();
  // One loop turn: runs the queued calls, dispatches the pending events, does the idle work and
  // painting, then blocks until the next event, unless a call is queued by then. It stops as soon
  // as the application is terminated or Ended (when given) says the loop it serves is over, and is
  // checked again before it blocks: the event that ends a loop is the last one that loop takes, and
  // it never waits past its end.
  void HandleMessage(const std::function<bool()>& Ended = {});

  TBackend& Backend();
  bool HasBackend() const { return FBackend != nullptr; }
  TCustomForm* MainForm() const { return FMainForm; }
  // The forms the application owns, shown or not, in creation order; Forms raises
  // EInvalidOperation for an index outside 0 .. FormCount() - 1.
  int FormCount() const;
  TCustomForm* Forms(int Index) const;
  // Work to do on the loop's thread at the start of its next turn, as an event would be: the
  // place for requests that come from outside while the loop is busy elsewhere (an assistive
  // technology pressing a button). A queued call counts as pending work, so the loop does not
  // block while one waits.
  void QueueCall(std::function<void()> Call);
  // Who the forms tell what an assistive technology sees change (the accessibility bridge);
  // nullptr, the default, tells no one. The listener must outlive its setting.
  void SetAccessibleListener(TAccessibleListener* Listener) { FAccessibleListener = Listener; }
  TAccessibleListener* AccessibleListener() const { return FAccessibleListener; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // The title a program gets from its executable's file name: without its folder, cut at the
  // first dot, every character after the first in lower case ("MYPROG.EXE" gives "Myprog").
  static std::string TitleFromExecutable(const std::string& Path);
  // The show state the launcher asked for: "-iconic" or "-maximized" among the arguments.
  TShowState StartupShowState() const { return FStartupShowState; }
  void SetStartupShowState(TShowState Value) { FStartupShowState = Value; }
  // The application icon: the built-in one (RegisterMainIcon), drawn when first asked for,
  // unless the program set another; empty when there is neither.
  TBitmap& Icon();

  // Handles an exception that escaped an event handler: OnException when assigned, else the
  // error box (nothing for EAbort). Never lets a second exception out.
  void HandleException(std::exception_ptr Error);
  // Shows the error box for a message, with "." appended when its last character sorts after
  // ".", captioned with the title.
  void ShowException(const std::string& Message);
  static std::string ErrorBoxText(const std::string& Message);

  TExceptionEvent OnException;
  // Called once, after the main form's first frame has been presented and before the loop
  // first blocks: the place for work that must not delay the first paint.
  std::function<void()> OnFirstFrame;
  // Replaces the error box (tests record the box's caption and text instead of showing it).
  std::function<void(const std::string& Caption, const std::string& Text)> OnShowErrorBox;

  // The form whose modal loop runs, or nullptr; input to other forms is ignored meanwhile.
  TCustomForm* ModalForm() const { return FModalForms.empty() ? nullptr : FModalForms.back(); }
  void BeginModal(TCustomForm* Form) { FModalForms.push_back(Form); }
  void EndModal(TCustomForm* Form);

  // Parses start-up options; unknown options raise EInvalidOperation naming them.
  static TShowState ParseStartupOptions(const std::vector<std::string>& Args);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void StartupFailed(std::exception_ptr Error);
  void Dispatch(const TInputEvent& Event);
  TCustomForm* FormOfWindow(TWindowId Window) const;

  std::unique_ptr<TBackend> FBackend;
  TCustomForm* FMainForm = nullptr;
  std::vector<TCustomForm*> FModalForms;
  bool FTerminated = false;
  bool FShowingError = false;
  bool FStartupFailed = false;
  bool FFirstFrameTold = false;
  bool FIconLoaded = false;   // the built-in icon has been drawn (or tried)
  bool FIconDeferred = false; // the main form gets the built-in icon after its first frame
  std::string FTitle;
  TShowState FStartupShowState = TShowState::Normal;
  TBitmap FIcon;
  std::vector<std::function<void()>> FQueuedCalls;
  TAccessibleListener* FAccessibleListener = nullptr;
};

// The program's built-in icon (MAINICON): the program registers how to draw it, and the
// application's Icon draws it when first asked for.
using TIconResource = void (*)(TBitmap& Icon);
void RegisterMainIcon(TIconResource Loader);

// The application object of the program.
extern TApplication* Application;
