#pragma once
#include <functional>
#include <memory>
#include <string>

#include "a11y/AccessibleEvents.h"
#include "a11y/AccessibleServer.h"
#include "a11y/AccessibleTree.h"
#include "a11y/BusConnection.h"

class TApplication;

// The program's link to assistive technologies over AT-SPI2: after the first frame it looks for
// an accessibility bus, and only when one is advertised loads libdbus and connects to it. A
// session bus whose accessibility status is off is watched, so a screen reader started later
// is noticed. Once connected it serves the application's accessible tree, registers it with the
// registry, and tells clients what changes. Nothing it asks of a bus is waited for: every
// answer comes through the loop's wait.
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
  // Whether the registry has taken the application in (its answer to Socket.Embed came).
  bool Registered() const { return FRegistered; }
  // Told once the registry has answered Socket.Embed, with or without success.
  std::function<void()> OnRegistered;

private:
  bool LoadLibrary();
  void StatusChanged(DBus::Message* Signal);
  void FollowStatus();
  void Connect(const std::string& Address);
  void Disconnect();
  void Embed();
  void Report(const std::string& What, const std::string& Why) const;
  void RefuseAddress(const std::string& Source, const std::string& Why) const;

  TApplication& FApp;
  const TDBusLibrary* FLib = nullptr;
  std::unique_ptr<TBusConnection> FSession; // to org.a11y.Bus, for its status and address
  std::unique_ptr<TBusConnection> FBus;     // the accessibility bus
  TAccessibleTree FTree;
  std::unique_ptr<TAccessibleServer> FServer; // while FBus is there
  std::unique_ptr<TAccessibleEvents> FEvents;
  bool FIsEnabled = false;
  bool FScreenReaderEnabled = false;
  bool FAskingAddress = false;
  bool FRegistered = false;
};
