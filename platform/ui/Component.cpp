#include "ui/Component.h"

#include <algorithm>

#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner)
    AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  *FAlive = false;
  FDestroying = true;
  DestroyComponents();
  if (FOwner)
    FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  for (const auto& C : FComponents)
    if (!AName.empty() && C->FName == AName)
      return C.get();
  return nullptr;
}

bool TComponent::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  // Tag is read and dropped: nothing in this platform uses it.
  static const TPublishedProperty<TComponent> Properties[] = {
      {"Name", [](auto& C, auto& V) { C.SetName(V.AsString()); }},
      {"Tag", [](auto&, auto& V) { V.AsInteger(); }},
  };
  return SetPublished(Properties, *this, PropName, Value);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    // Take ownership out of the list first: the component's destructor then finds nothing to
    // remove, and anything it does to its siblings sees a consistent list.
    std::unique_ptr<TComponent> Last = std::move(FComponents.back());
    FComponents.pop_back();
    Last->FOwner = nullptr;
    Notification(Last.get(), opRemove);
    Last.reset();
  }
}

void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->FOwner = this;
  FComponents.emplace_back(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto It = std::find_if(FComponents.begin(), FComponents.end(),
                         [&](const auto& P) { return P.get() == AComponent; });
  if (It == FComponents.end())
    return;
  It->release(); // the component is already being freed by whoever deleted it
  FComponents.erase(It);
  AComponent->FOwner = nullptr;
  Notification(AComponent, opRemove);
}
