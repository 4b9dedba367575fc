#pragma once
#include <memory>
#include <string>

#include "a11y/BusConnection.h"

class TApplication;

// The program's link to assistive technologies over AT-SPI2: after the first frame it looks for
// an accessibility bus, and only when one is advertised loads libdbus and connects to it. A
// session bus whose accessibility status is off is watched, so a screen reader started later
// is noticed.
// FIXME: the accessible tree (the application, its forms and controls) is not served yet.
class TAccessibilityBridge {
public:
  // Does nothing until the application has shown its first frame.
  explicit TAccessibilityBridge(TApplication& App);
  TAccessibilityBridge(const TAccessibilityBridge&) = delete;
  TAccessibilityBridge& operator=(const TAccessibilityBridge&) = delete;
  ~TAccessibilityBridge();

  // The search, also called by tests; the first frame calls it once.
  void Start();
  bool Connected() const { return FBus != nullptr; }
  // The name the accessibility bus gave the program; "" when not connected.
  std::string UniqueName() const { return FBus ? FBus->UniqueName() : ""; }

private:
  bool LoadLibrary();
  void StatusChanged(DBus::Message* Signal);
  void FollowStatus();
  void Connect(const std::string& Address);
  void Report(const std::string& What, const std::string& Why) const;

  TApplication& FApp;
  const TDBusLibrary* FLib = nullptr;
  std::unique_ptr<TBusConnection> FSession; // to org.a11y.Bus, for its status and address
  std::unique_ptr<TBusConnection> FBus;     // the accessibility bus
  bool FIsEnabled = false;
  bool FScreenReaderEnabled = false;
};
