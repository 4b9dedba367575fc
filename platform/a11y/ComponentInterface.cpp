// The methods of org.a11y.atspi.Component (where a form or control is on the screen) and
// org.a11y.atspi.Action (what a control does when pressed), on forms and controls.
#include "a11y/AccessibleServer.h"
#include "a11y/AtSpiConstants.h"
#include "a11y/BusMessage.h"
#include "ui/Application.h"
#include "ui/CustomForm.h"

namespace {

bool Inside(const TRect& R, int X, int Y) {
  return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

} // namespace

bool TAccessibleServer::Component(TCall& C) {
  const std::string& M = C.Member;
  TControl* Object = C.Object;
  if (M == "GetExtents" || M == "GetPosition") {
    const bool Whole = M == "GetExtents";
    if (!Arguments(C, "u"))
      return true;
    std::uint32_t Type = AtSpi::CoordScreen;
    C.Read->UInt32(Type);
    const TRect R = AccessibleExtents(GeometryOf(Object), Type);
    Reply(C, [&](TMessageWriter& W) {
      if (Whole)
        W.Open(DBus::TypeStruct)
            .Int32(R.Left)
            .Int32(R.Top)
            .Int32(R.Width())
            .Int32(R.Height())
            .Close();
      else
        W.Int32(R.Left).Int32(R.Top);
    });
  } else if (M == "GetSize") {
    if (!Arguments(C, ""))
      return true;
    const TRect R = AccessibleExtents(GeometryOf(Object), AtSpi::CoordWindow);
    Reply(C, [&](TMessageWriter& W) { W.Int32(R.Width()).Int32(R.Height()); });
  } else if (M == "Contains" || M == "GetAccessibleAtPoint") {
    if (!Arguments(C, "iiu"))
      return true;
    std::int32_t X = 0, Y = 0;
    std::uint32_t Type = AtSpi::CoordScreen;
    TMessageReader& Read = *C.Read;
    Read.Int32(X);
    Read.Int32(Y);
    Read.UInt32(Type);
    const bool Hit = Inside(AccessibleExtents(GeometryOf(Object), Type), X, Y);
    if (M == "Contains") {
      ReplyBool(C, Hit);
      return true;
    }
    // The showing child under the point (among siblings the one created last is drawn on
    // top), or nothing: a point on the object but on none of its children answers null, never
    // the object itself, so a client that walks down child by child stops.
    if (Hit) {
      const std::vector<TControl*> Children = FTree.ChildrenOf(Object);
      for (auto It = Children.rbegin(); It != Children.rend(); ++It)
        if ((*It)->Showing() && Inside(AccessibleExtents(GeometryOf(*It), Type), X, Y)) {
          ReplyReference(C, *It);
          return true;
        }
    }
    ReplyNull(C);
  } else if (M == "GetLayer") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) {
      W.UInt32(Object->Parent() ? AtSpi::LayerWidget : AtSpi::LayerWindow);
    });
  } else if (M == "GetMDIZOrder") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) { W.Int16(0); });
  } else if (M == "GetAlpha") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) { W.Double(1.0); });
  } else if (M == "GrabFocus") {
    if (!Arguments(C, ""))
      return true;
    auto* Control = dynamic_cast<TWinControl*>(Object);
    const bool Can = Control && Control->Parent() && Control->CanFocus();
    if (Can) {
      // The focus moves on the loop, as a click would move it; the control is looked up again
      // then, since it may be gone by the time the call runs.
      TAccessibleTree& Tree = FTree;
      const std::string Path = Tree.PathOf(Object);
      Tree.App().QueueCall([&Tree, Path] {
        TControl* Now = nullptr;
        if (Tree.Find(Path, Now))
          if (auto* W = dynamic_cast<TWinControl*>(Now); W && W->CanFocus())
            W->SetFocus();
      });
    }
    ReplyBool(C, Can);
  } else {
    return false;
  }
  return true;
}

bool TAccessibleServer::Action(TCall& C) {
  const std::string& M = C.Member;
  TControl* Object = C.Object;
  const std::string Name = Object->AccessibleActionName();
  if (M == "GetActions") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "(sss)");
      if (!Name.empty())
        W.Open(DBus::TypeStruct)
            .String(Name)
            .String("")
            .String(Object->AccessibleKeyBinding())
            .Close();
      W.Close();
    });
    return true;
  }
  if (M != "GetName" && M != "GetLocalizedName" && M != "GetDescription" && M != "GetKeyBinding" &&
      M != "DoAction")
    return false;
  if (!Arguments(C, "i"))
    return true;
  std::int32_t Index = -1;
  C.Read->Int32(Index);
  // A control has at most its one action, number 0; another number names none, which the
  // protocol answers with an empty text or false.
  const bool Valid = Index == 0 && !Name.empty();
  if (M == "DoAction")
    ReplyBool(C, Valid && Object->DoAccessibleAction());
  else if (M == "GetKeyBinding")
    ReplyString(C, Valid ? Object->AccessibleKeyBinding() : "");
  else if (M == "GetDescription")
    ReplyString(C, "");
  else
    ReplyString(C, Valid ? Name : "");
  return true;
}
