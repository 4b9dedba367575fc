#include "a11y/AccessibleEvents.h"

#include "a11y/AccessibleServer.h"
#include "a11y/AtSpiConstants.h"
#include "a11y/BusMessage.h"
#include "ui/CustomForm.h"

namespace {

constexpr const char* kObject = "org.a11y.atspi.Event.Object";
constexpr const char* kWindow = "org.a11y.atspi.Event.Window";
constexpr const char* kFocus = "org.a11y.atspi.Event.Focus";

} // namespace

void TAccessibleEvents::Emit(const std::string& Path, const char* Interface, const char* Member,
                             const std::string& Detail, int Detail1, int Detail2,
                             const char* ValueSignature,
                             const std::function<void(TMessageWriter&)>& Value) {
  TBusConnection& Bus = FServer.Bus();
  DBus::Message* Signal = Bus.Library().message_new_signal(Path.c_str(), Interface, Member);
  if (!Signal)
    return;
  TMessageWriter W(Bus.Library(), Signal);
  W.String(Detail).Int32(Detail1).Int32(Detail2).Open(DBus::TypeVariant, ValueSignature);
  if (Value)
    Value(W);
  else
    W.Int32(0);
  W.Close().Open(DBus::TypeArray, "{sv}").Close();
  Bus.Send(Signal);
}

// A client hears of an object before it hears anything from it: an object no client has seen
// yet (a form just shown) is announced as its parent's new child first.
std::string TAccessibleEvents::SourcePath(TControl* Object) {
  TAccessibleTree& Tree = FServer.Tree();
  if (!Tree.Known(Object))
    AnnounceNewChildren(Tree.ParentOf(Object));
  return Tree.PathOf(Object);
}

void TAccessibleEvents::StateChanged(TControl* Control, TAccessibleState State, bool On) {
  Emit(SourcePath(Control), kObject, "StateChanged", AtSpi::StateName(State), On, 0);
}

void TAccessibleEvents::FocusMoved(TCustomForm*, TControl* Old, TControl* New) {
  if (Old)
    StateChanged(Old, asFocused, false);
  if (New) {
    StateChanged(New, asFocused, true);
    Emit(SourcePath(New), kFocus, "Focus", "", 0, 0);
  }
}

void TAccessibleEvents::FormActivated(TCustomForm* Form, bool Active) {
  const std::string Name = Form->AccessibleName();
  StateChanged(Form, asActive, Active);
  Emit(SourcePath(Form), kWindow, Active ? "Activate" : "Deactivate", "", 0, 0, "s",
       [&Name](TMessageWriter& W) { W.String(Name); });
}

void TAccessibleEvents::Changed(TControl* Control, TAccessibleChange What) {
  const TAccessibleStates States = Control->AccessibleStates();
  switch (What) {
  case TAccessibleChange::Name: {
    const std::string Name = Control->AccessibleName();
    Emit(SourcePath(Control), kObject, "PropertyChange", "accessible-name", 0, 0, "s",
         [&Name](TMessageWriter& W) { W.String(Name); });
    break;
  }
  case TAccessibleChange::Enabled:
    StateChanged(Control, asEnabled, States & asEnabled);
    StateChanged(Control, asSensitive, States & asSensitive);
    break;
  case TAccessibleChange::Showing:
    StateChanged(Control, asShowing, States & asShowing);
    StateChanged(Control, asVisible, States & asVisible);
    break;
  case TAccessibleChange::Children:
    // A child that went is told by ControlRemoved.
    AnnounceNewChildren(Control);
    break;
  }
}

// Tells of each child of Parent (nullptr: the application) that no client has seen yet: its
// cache entry, then its arrival.
void TAccessibleEvents::AnnounceNewChildren(TControl* Parent) {
  TAccessibleTree& Tree = FServer.Tree();
  const std::vector<TControl*> Children = Tree.ChildrenOf(Parent);
  for (std::size_t I = 0; I < Children.size(); ++I) {
    TControl* Child = Children[I];
    if (Tree.Known(Child))
      continue;
    if (DBus::Message* Add = FServer.Bus().Library().message_new_signal(
            TAccessibleServer::kCachePath, "org.a11y.atspi.Cache", "AddAccessible")) {
      TMessageWriter W(FServer.Bus().Library(), Add);
      FServer.WriteCacheItem(W, Child);
      FServer.Bus().Send(Add);
    }
    Emit(SourcePath(Parent), kObject, "ChildrenChanged", "add", int(I), 0, "(so)",
         [this, Child](TMessageWriter& W) { FServer.WriteReference(W, Child); });
  }
}

void TAccessibleEvents::ControlRemoved(TControl* Control) {
  TAccessibleTree& Tree = FServer.Tree();
  if (!Tree.Known(Control))
    return; // no client was ever told of it
  // The control is being freed: only its path and its parent's, both known already, are used.
  const std::string Path = Tree.PathOf(Control);
  const std::string Bus = FServer.Bus().UniqueName();
  // A form is told last, from its own destructor, where it still is a form.
  TControl* Parent = Control->Parent();
  if ((Parent && Tree.Known(Parent)) || (!Parent && dynamic_cast<TCustomForm*>(Control)))
    Emit(Tree.PathOf(Parent), kObject, "ChildrenChanged", "remove", -1, 0, "(so)",
         [&Bus, &Path](TMessageWriter& W) { W.Reference(Bus, Path); });
  Tree.Forget(Control);
  DBus::Message* Remove = FServer.Bus().Library().message_new_signal(
      TAccessibleServer::kCachePath, "org.a11y.atspi.Cache", "RemoveAccessible");
  if (Remove) {
    TMessageWriter(FServer.Bus().Library(), Remove).Reference(Bus, Path);
    FServer.Bus().Send(Remove);
  }
}
