/*
 * Keeps the child tree of windowed controls. Every child is listed in FControls in insertion
 * order, and windowed ones also in FTabList, which sets the tab order. Broadcast sends messages
 * down to every child, while OffersToChildren stops at the first one that answers; keyboard
 * messages become the KeyDown, KeyUp and KeyPress hooks. HandleNeeded creates windows lazily,
 * sending each its first WM_SIZE, and every WM_SIZE lays out the aligned children again.
 */
#include "ui/WinControl.h"

#include <algorithm>

#include "system/SysUtils.h"
#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  MarkDestroying();
  // Owned children go first, while this control is still whole; children owned elsewhere are
  // only unlinked.
  DestroyComponents();
  // After the owned children are freed, it leaves its parent's lists and clears the parent link of
  // any remaining child, so none keeps pointing here.
  SetParent(nullptr);
  for (TControl* Child : FControls)
    Child->FParent = nullptr;
  FControls.clear();
  FTabList.clear();
}

int TWinControl::TabOrder() const {
  if (!Parent())
    return -1;
  const auto& List = Parent()->FTabList;
  return int(std::find(List.begin(), List.end(), this) - List.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!Parent())
    return;
  auto& List = Parent()->FTabList;
  List.erase(std::find(List.begin(), List.end(), this));
  // The clamp uses the list without this control: with three windowed siblings it holds two after
  // the erase, so 10 becomes 2 (last) and -5 becomes 0.
  Value = std::clamp(Value, 0, int(List.size()));
  List.insert(List.begin() + Value, this);
}

bool TWinControl::CanFocus() const {
  if (!Host())
    return false;
  // Walks from this control up through every parent; one hidden or disabled ancestor makes it
  // unfocusable.
  for (const TControl* C = this; C; C = C->Parent())
    if (!C->Visible() || !C->Enabled())
      return false;
  return true;
}

bool TWinControl::Focused() const {
  const TControlHost* Form = Host();
  return Form && Form->Active() && Form->FocusedControl() == this;
}

void TWinControl::SetFocus() {
  TControlHost* Form = Host();
  if (!Form || !CanFocus())
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  Form->FocusControl(this);
}

TAccessibleStates TWinControl::AccessibleStates() const {
  TAccessibleStates States = TControl::AccessibleStates();
  if (CanFocus())
    States |= asFocusable;
  if (Focused())
    States |= asFocused;
  return States;
}

void TWinControl::HandleNeeded() {
  if (FHandleAllocated)
    return;
  // Set before the recursion, so a re-entrant call during WM_SIZE returns at once.
  FHandleAllocated = true;
  Perform(WM_SIZE, 0, SizeToLParam(Width(), Height()));
  // Indexed rather than iterated, so the loop stays valid if a size handler appends children.
  for (std::size_t I = 0; I < FControls.size(); ++I)
    if (auto* Child = dynamic_cast<TWinControl*>(FControls[I]))
      Child->HandleNeeded();
}

void TWinControl::Realign() {
  // Children claim edges in FControls order, each shrinking Free. An alTop child 20 high in a
  // client area 62 high takes the top 20 rows and leaves 42 for the next. alClient takes what
  // remains without shrinking it.
  TRect Free = ClientRect();
  for (TControl* C : FControls) {
    if (!C->Visible())
      continue;
    switch (C->Align()) {
    case alNone:
      break;
    case alTop:
      C->SetBounds(Free.Left, Free.Top, Free.Width(), C->Height());
      Free.Top += C->Height();
      break;
    case alBottom:
      C->SetBounds(Free.Left, Free.Bottom - C->Height(), Free.Width(), C->Height());
      Free.Bottom -= C->Height();
      break;
    case alLeft:
      C->SetBounds(Free.Left, Free.Top, C->Width(), Free.Height());
      Free.Left += C->Width();
      break;
    case alRight:
      C->SetBounds(Free.Right - C->Width(), Free.Top, C->Width(), Free.Height());
      Free.Right -= C->Width();
      break;
    case alClient:
      C->SetBounds(Free.Left, Free.Top, Free.Width(), Free.Height());
      break;
    }
  }
}

void TWinControl::Broadcast(TMessage& Message) {
  // A handler may add or remove controls: walk a copy.
  const std::vector<TControl*> Children = FControls;
  for (TControl* Child : Children)
    Child->WndProc(Message);
}

// Reports true at the first child that answers with a nonzero Result, so the caller then skips its
// own handling.
bool TWinControl::OffersToChildren(TMessage& Message) {
  const std::vector<TControl*> Children = FControls;
  for (TControl* Child : Children) {
    Child->WndProc(Message);
    if (Message.Result != 0)
      return true;
  }
  return false;
}

void TWinControl::NotifyControls(std::uint32_t Msg) {
  TMessage Message{Msg, 0, 0, 0};
  Broadcast(Message);
}

void TWinControl::KeyDown(unsigned& Key, TShiftState Shift) {
  if (OnKeyDown)
    OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(unsigned& Key, TShiftState Shift) {
  if (OnKeyUp)
    OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char32_t& Key) {
  if (OnKeyPress)
    OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter)
    OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit)
    OnExit(this);
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
  case WM_KEYDOWN: {
    unsigned Key = unsigned(Message.WParam);
    KeyDown(Key, TShiftState(Message.LParam));
    Message.Result = Key; // 0 when a handler consumed the key
    return;
  }
  case WM_KEYUP: {
    unsigned Key = unsigned(Message.WParam);
    KeyUp(Key, TShiftState(Message.LParam));
    Message.Result = Key;
    return;
  }
  case WM_CHAR: {
    char32_t Key = char32_t(Message.WParam);
    KeyPress(Key);
    Message.Result = Key;
    return;
  }
  case WM_SETFOCUS:
    return DoEnter();
  case WM_KILLFOCUS:
    return DoExit();
  default:
    TControl::WndProc(Message);
  }
}

void TWinControl::CMFocusChanged(TMessage& Message) {
  TControl::CMFocusChanged(Message);
  // After this control's own handling, the children get the same message, so a focus change
  // reaches the whole subtree.
  Broadcast(Message);
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
  TControl::CMEnabledChanged(Message);
  // Only a change to disabled is reported to the host.
  if (!Enabled())
    if (TControlHost* Form = Host())
      Form->ControlLostFocusability(this);
}

void TWinControl::CMDialogKey(TMessage& Message) {
  if (!OffersToChildren(Message))
    TControl::CMDialogKey(Message);
}

void TWinControl::CMDialogChar(TMessage& Message) {
  if (!OffersToChildren(Message))
    TControl::CMDialogChar(Message);
}

void TWinControl::WMSize(TMessage& Message) {
  TControl::WMSize(Message);
  Realign();
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  if (auto* Win = dynamic_cast<TWinControl*>(AControl))
    FTabList.push_back(Win);
  // Adding an unaligned child leaves the layout as it is.
  if (AControl->Align() != alNone)
    Realign();
  // A child added after the window exists gets its own window at once, not at the next show.
  if (FHandleAllocated)
    if (auto* Win = dynamic_cast<TWinControl*>(AControl))
      Win->HandleNeeded();
}

void TWinControl::RemoveControl(TControl* AControl) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
}

bool TWinControl::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  static const TPublishedProperty<TWinControl> Properties[] = {
      {"TabStop", [](auto& C, auto& V) { C.SetTabStop(V.AsBoolean()); }},
      {"TabOrder", [](auto& C, auto& V) { C.SetTabOrder(V.AsInteger()); }},
  };
  // This class's table is tried first; names it lacks fall through to TControl's.
  return SetPublished(Properties, *this, PropName, Value) ||
         TControl::SetPublishedProperty(PropName, Value);
}
