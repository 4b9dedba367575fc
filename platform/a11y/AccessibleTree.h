#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class TApplication;
class TControl;
class TCustomForm;

// The objects the program shows an assistive technology, and their object paths: the
// application is the root, each shown form its child, each control a child of its parent.
// A form or control gets its number when its path is first given out and keeps it for its
// life; numbers are never reused, so a client holding the path of a freed control is told it is
// gone instead of reaching another one. In this tree nullptr stands for the application.
class TAccessibleTree {
public:
  static constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
  static constexpr const char* kPathPrefix = "/org/a11y/atspi/accessible/";

  explicit TAccessibleTree(TApplication& App) : FApp(App) {}

  TApplication& App() const { return FApp; }
  std::string PathOf(TControl* Object);
  // The object at Path; false when the path names nothing alive in the tree.
  bool Find(const std::string& Path, TControl*& Object) const;
  // Whether the object's path has been given out.
  bool Known(TControl* Object) const { return !Object || FNumbers.count(Object) != 0; }
  // The parent of a form is the application (nullptr).
  TControl* ParentOf(TControl* Object) const;
  std::vector<TControl*> ChildrenOf(TControl* Object) const;
  // Its place among its parent's children; -1 for the application.
  int IndexInParent(TControl* Object) const;
  // The application and every form and control below it, parents before children.
  std::vector<TControl*> All() const;
  // The form an object is on; nullptr for the application.
  static TCustomForm* FormOf(TControl* Object);
  // The control is being freed: its path names nothing from now on.
  void Forget(TControl* Object);

private:
  bool Alive(TControl* Object) const;

  TApplication& FApp;
  std::unordered_map<TControl*, std::uint64_t> FNumbers;
  std::map<std::uint64_t, TControl*> FObjects;
  std::uint64_t FNext = 1;
};
