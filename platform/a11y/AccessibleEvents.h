#pragma once
#include <functional>
#include <string>

#include "ui/Accessible.h"

class TAccessibleServer;
class TMessageWriter;

// Tells assistive technologies what changed, as org.a11y.atspi.Event.* signals from the
// source's path: the forms report to it as the application's accessible listener.
//
// Every event is sent, whether or not a client listens for it. The registry could say which
// events are wanted (GetRegisteredEvents and its EventListenerRegistered signals), but this
// program sends a handful of small signals, each after a user's action, and the bus drops a
// signal nobody matches: following the listeners would cost more than it saves.
class TAccessibleEvents : public TAccessibleListener {
public:
  explicit TAccessibleEvents(TAccessibleServer& Server) : FServer(Server) {}
  virtual ~TAccessibleEvents() = default;

  void FocusMoved(TCustomForm* Form, TControl* Old, TControl* New) override;
  void FormActivated(TCustomForm* Form, bool Active) override;
  void Changed(TControl* Control, TAccessibleChange What) override;
  void ControlRemoved(TControl* Control) override;

private:
  // One event, signature siiva{sv}: a detail, two numbers, and a value of the given
  // signature written by Value (an int32 0 when there is none).
  void Emit(const std::string& Path, const char* Interface, const char* Member,
            const std::string& Detail, int Detail1, int Detail2, const char* ValueSignature = "i",
            const std::function<void(TMessageWriter&)>& Value = {});
  void StateChanged(TControl* Control, TAccessibleState State, bool On);
  void AnnounceNewChildren(TControl* Parent);
  std::string SourcePath(TControl* Object);

  TAccessibleServer& FServer;
};
