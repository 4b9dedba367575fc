/*
 * Gives the application, its forms and their controls numbered object paths, and resolves paths
 * back to live objects. PathOf fills two maps kept in step: FNumbers from object to number, and
 * FObjects from number to object. Forget removes both entries, and FNext only grows. Find checks
 * every hit against All, which walks ChildrenOf from the application down, so a stale entry is
 * refused even when Forget was never called.
 */
#include "a11y/AccessibleTree.h"

#include <algorithm>
#include <charconv>

#include "ui/Application.h"
#include "ui/CustomForm.h"
#include "ui/WinControl.h"

std::string TAccessibleTree::PathOf(TControl* Object) {
  if (!Object)
    return kRootPath;
  // An object seen before keeps its number; a new one takes FNext, so the first object given out
  // gets kPathPrefix followed by 1.
  auto [It, Added] = FNumbers.try_emplace(Object, FNext);
  if (Added) {
    FObjects[FNext] = Object;
    ++FNext;
  }
  return kPathPrefix + std::to_string(It->second);
}

bool TAccessibleTree::Find(const std::string& Path, TControl*& Object) const {
  if (Path == kRootPath) {
    Object = nullptr;
    return true;
  }
  const std::string_view Prefix = kPathPrefix;
  if (Path.compare(0, Prefix.size(), Prefix) != 0)
    return false;
  std::uint64_t Number = 0;
  const char* First = Path.data() + Prefix.size();
  const char* Last = Path.data() + Path.size();
  const auto [End, Error] = std::from_chars(First, Last, Number);
  // Rejects a sign or space before the digits, trailing text such as "7x", the bare prefix, and a
  // number too large for 64 bits.
  if (Error != std::errc() || End != Last || First == Last)
    return false;
  auto It = FObjects.find(Number);
  if (It == FObjects.end() || !Alive(It->second))
    return false;
  Object = It->second;
  return true;
}

// Whether the object is still in the application's tree. The forms say when a control goes,
// but a path is only ever followed to an object found here, so a notice that never came cannot
// lead a client to freed memory.
bool TAccessibleTree::Alive(TControl* Object) const {
  const std::vector<TControl*> Everything = All();
  return std::find(Everything.begin(), Everything.end(), Object) != Everything.end();
}

TControl* TAccessibleTree::ParentOf(TControl* Object) const {
  return Object ? Object->Parent() : nullptr;
}

std::vector<TControl*> TAccessibleTree::ChildrenOf(TControl* Object) const {
  std::vector<TControl*> Children;
  if (!Object) {
    for (int I = 0; I < FApp.FormCount(); ++I)
      if (TCustomForm* Form = FApp.Forms(I))
        Children.push_back(Form);
    return Children;
  }
  if (auto* Container = dynamic_cast<TWinControl*>(Object))
    for (int I = 0; I < Container->ControlCount(); ++I)
      Children.push_back(Container->Controls(I));
  return Children;
}

int TAccessibleTree::IndexInParent(TControl* Object) const {
  if (!Object)
    return -1;
  const std::vector<TControl*> Siblings = ChildrenOf(ParentOf(Object));
  const auto It = std::find(Siblings.begin(), Siblings.end(), Object);
  return It == Siblings.end() ? -1 : int(It - Siblings.begin());
}

std::vector<TControl*> TAccessibleTree::All() const {
  // Breadth-first: Result grows while it is scanned, so it is indexed rather than iterated. One
  // form holding one button gives {nullptr, form, button}.
  std::vector<TControl*> Result = {nullptr};
  for (std::size_t I = 0; I < Result.size(); ++I)
    for (TControl* Child : ChildrenOf(Result[I]))
      Result.push_back(Child);
  return Result;
}

TCustomForm* TAccessibleTree::FormOf(TControl* Object) {
  return Object ? Object->ParentForm() : nullptr;
}

void TAccessibleTree::Forget(TControl* Object) {
  auto It = FNumbers.find(Object);
  if (It == FNumbers.end())
    return;
  FObjects.erase(It->second);
  FNumbers.erase(It);
}
