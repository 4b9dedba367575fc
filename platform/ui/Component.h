#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/Events.h"

class TPropertyValue;

enum TOperation { opInsert, opRemove };

// A named object in the ownership tree: an owner frees what it owns, and an owned component that
// is freed first takes itself out of its owner.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(Index).get(); }
  // The owned component with this name, or nullptr.
  TComponent* FindComponent(const std::string& AName) const;

  // True while the component's destructor runs (its owned components are being freed).
  bool Destroying() const { return FDestroying; }

  // Sets a property from a form definition by its published name ("Left", "Font.Name").
  // Returns false when the class has no such property; raises EReadError for a bad value.
  virtual bool SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value);

protected:
  // Called on every component of the owner when a component is inserted into or removed from it.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Frees every owned component, last created first. Derived destructors call this first so the
  // owned components die while their owner is still whole.
  void DestroyComponents();
  void MarkDestroying() { FDestroying = true; }

private:
  friend class TComponentGuard;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<std::unique_ptr<TComponent>> FComponents;
  bool FDestroying = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Watches a component across a callback that may free it: after the callback, touch the
// component only while Alive() holds.
class TComponentGuard {
public:
  explicit TComponentGuard(const TComponent* Component) : FAlive(Component->FAlive) {}
  bool Alive() const { return *FAlive; }

private:
  std::shared_ptr<bool> FAlive;
};
