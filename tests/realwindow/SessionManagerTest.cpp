// The program and a session manager of the test's own, in the same process as the test: it
// listens with libICE, takes the program's registration with libSM, and sends what a desktop's
// manager sends at a logout and at one that is cancelled. The program must answer SaveYourself
// at once and successfully, go on after ShutdownCancelled and after the manager goes away, and
// end with exit code 0 on Die, closing its connection. (The logout of a real manager,
// xfce4-session, is Session.LogoutEndsTheProgram.)
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "realwindow/AppFixture.h"

// libSM's and libICE's names come after our headers.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// What the manager has heard from its one client.
struct TClientLog {
  SmsConn Connection = nullptr;
  bool Registered = false;
  int SavesDone = 0;
  bool SaveSucceeded = false;
  bool Closed = false;
  std::vector<std::string> Properties;
  std::string RestartStyle;
};

TClientLog* gLog = nullptr;

Status OnRegister(SmsConn Connection, SmPointer, char* PreviousId) {
  std::free(PreviousId);
  char* Id = SmsGenerateClientID(Connection);
  const Status Done = SmsRegisterClientReply(Connection, Id);
  std::free(Id);
  gLog->Registered = true;
  return Done;
}

void OnSaveYourselfDone(SmsConn, SmPointer, Bool Success) {
  ++gLog->SavesDone;
  gLog->SaveSucceeded = Success;
}

void OnClose(SmsConn Connection, SmPointer, int Count, char** Reasons) {
  SmFreeReasons(Count, Reasons);
  gLog->Closed = true;
  IceConn Ice = SmsGetIceConnection(Connection);
  SmsCleanUp(Connection);
  IceSetShutdownNegotiation(Ice, False);
  IceCloseConnection(Ice);
  gLog->Connection = nullptr;
}

void OnSetProperties(SmsConn, SmPointer, int Count, SmProp** Properties) {
  for (int I = 0; I < Count; ++I) {
    gLog->Properties.push_back(Properties[I]->name);
    if (std::string(Properties[I]->name) == SmRestartStyleHint && Properties[I]->num_vals == 1)
      gLog->RestartStyle =
          std::to_string(int(static_cast<unsigned char*>(Properties[I]->vals[0].value)[0]));
    SmFreeProperty(Properties[I]);
  }
  std::free(Properties);
}

void OnNothing(SmsConn, SmPointer) {}
void OnNothingWithArgs(SmsConn, SmPointer, int) {}
void OnSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnDeleteProperties(SmsConn, SmPointer, int Count, char** Names) {
  SmFreeReasons(Count, Names);
}

Status OnNewClient(SmsConn Connection, SmPointer, unsigned long* Mask, SmsCallbacks* Callbacks,
                   char**) {
  gLog->Connection = Connection;
  *Mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
          SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
          SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
  Callbacks->register_client.callback = OnRegister;
  Callbacks->interact_request.callback = OnNothingWithArgs;
  Callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
  Callbacks->save_yourself_request.callback = OnSaveRequest;
  Callbacks->save_yourself_phase2_request.callback = OnNothing;
  Callbacks->save_yourself_done.callback = OnSaveYourselfDone;
  Callbacks->close_connection.callback = OnClose;
  Callbacks->set_properties.callback = OnSetProperties;
  Callbacks->delete_properties.callback = OnDeleteProperties;
  Callbacks->get_properties.callback = OnNothing;
  return 1;
}

Bool AnyHost(char*) {
  return True;
}

// A session manager on a local socket of its own, served by a thread of its own: the program
// waits for the manager's answers while it registers, so the test cannot serve it in between
// its own steps. Everything of libSM and libICE runs on that thread; the test hands it work
// with Do and looks at the log with Holds.
class TSessionManager {
public:
  // Answers: whether it answers at all; one that does not takes connections and never reads.
  explicit TSessionManager(bool Answers = true) : FAnswers(Answers) {
    gLog = &FLog;
    char Error[256] = "";
    if (!SmsInitialize("pelkarosh-test", "1", OnNewClient, nullptr, AnyHost, sizeof Error, Error))
      throw std::runtime_error(std::string("SmsInitialize: ") + Error);
    int Count = 0;
    if (!IceListenForConnections(&Count, &FListeners, sizeof Error, Error) || Count == 0)
      throw std::runtime_error(std::string("IceListenForConnections: ") + Error);
    FCount = Count;
    for (int I = 0; I < Count; ++I)
      IceSetHostBasedAuthProc(FListeners[I], AnyHost);
    char* Ids = IceComposeNetworkIdList(Count, FListeners);
    Address = Ids;
    std::free(Ids);
    FThread = std::thread([this] { Serve(); });
  }
  ~TSessionManager() {
    FStop = true;
    FThread.join();
    if (FLog.Connection)
      Vanish();
    if (FIce) {
      IceSetShutdownNegotiation(FIce, False);
      IceCloseConnection(FIce);
    }
    IceFreeListenObjs(FCount, FListeners);
    gLog = nullptr;
  }
  TSessionManager(const TSessionManager&) = delete;
  TSessionManager& operator=(const TSessionManager&) = delete;

  // Runs Work on the manager's thread with its one client's connection.
  void Do(std::function<void(SmsConn)> Work) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FWork.push_back(std::move(Work));
  }
  // Whether Condition comes to hold of the log within Timeout.
  bool Holds(const std::function<bool(const TClientLog&)>& Condition,
             std::chrono::milliseconds Timeout = 5s) {
    const auto Deadline = TClock::now() + Timeout;
    for (;;) {
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        if (Condition(FLog))
          return true;
      }
      if (TClock::now() >= Deadline)
        return false;
      poll(nullptr, 0, 10);
    }
  }
  // Ends the manager's side without a word, as a manager that crashes.
  void Vanish() {
    IceConn Ice = SmsGetIceConnection(FLog.Connection);
    SmsCleanUp(FLog.Connection);
    FLog.Connection = nullptr;
    IceSetShutdownNegotiation(Ice, False);
    IceCloseConnection(Ice);
    FIce = nullptr;
  }

  std::string Address;

private:
  void Serve() {
    while (!FStop) {
      std::vector<pollfd> Fds;
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        for (auto& Work : FWork)
          if (FLog.Connection)
            Work(FLog.Connection);
        FWork.clear();
        for (int I = 0; I < FCount; ++I)
          Fds.push_back({IceGetListenConnectionNumber(FListeners[I]), POLLIN, 0});
        if (FIce && FAnswers)
          Fds.push_back({IceConnectionNumber(FIce), POLLIN, 0});
      }
      if (poll(Fds.data(), Fds.size(), 10) <= 0)
        continue;
      std::lock_guard<std::mutex> Lock(FMutex);
      for (int I = 0; I < FCount; ++I)
        if (Fds[std::size_t(I)].revents & POLLIN) {
          IceAcceptStatus Accepted;
          FIce = IceAcceptConnection(FListeners[I], &Accepted);
        }
      if (FIce && FAnswers &&
          IceProcessMessages(FIce, nullptr, nullptr) == IceProcessMessagesIOError) {
        if (FLog.Connection) {
          SmsCleanUp(FLog.Connection);
          FLog.Connection = nullptr;
        }
        IceSetShutdownNegotiation(FIce, False);
        IceCloseConnection(FIce);
        FIce = nullptr;
      }
      if (FLog.Closed)
        FIce = nullptr; // OnClose closed it
    }
  }

public:
  // Vanish, on the manager's thread.
  void VanishNow() {
    Do([this](SmsConn) { Vanish(); });
  }

private:
  bool FAnswers;
  TClientLog FLog;
  std::mutex FMutex;
  std::vector<std::function<void(SmsConn)>> FWork;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  IceListenObj* FListeners = nullptr;
  int FCount = 0;
  IceConn FIce = nullptr;
};

// The program with SESSION_MANAGER naming Manager; it reads its ICE authority from a file of its
// own, where the manager wrote none.
TAppStart WithManager(const TSessionManager& Manager) {
  TAppStart How;
  How.App = TApp::Probe;
  How.Environment = {{"SESSION_MANAGER", Manager.Address},
                     {"ICEAUTHORITY", "/nonexistent/ICEauthority"}};
  return How;
}

class SessionManagerTest : public TAppTest {
protected:
  void StartRegistered() {
    Start(WithManager(Manager));
    // Its properties come right after the registration.
    ASSERT_TRUE(Manager.Holds([](const TClientLog& L) {
      return L.Registered && !L.RestartStyle.empty();
    })) << "the program did not register; its standard error: "
        << Program->ErrorOutput();
  }

  TSessionManager Manager;
};

TEST_F(SessionManagerTest, LogoutSavesAtOnceAndDieEndsWithZero) {
  StartRegistered();
  Manager.Holds([](const TClientLog& L) {
    EXPECT_EQ(L.RestartStyle, std::to_string(SmRestartNever));
    for (const char* Name : {SmProgram, SmUserID, SmCloneCommand, SmRestartCommand})
      EXPECT_NE(std::find(L.Properties.begin(), L.Properties.end(), std::string(Name)),
                L.Properties.end())
          << Name;
    return true;
  });
  Manager.Do([](SmsConn C) { SmsSaveYourself(C, SmSaveBoth, True, SmInteractStyleAny, False); });
  ASSERT_TRUE(Manager.Holds([](const TClientLog& L) { return L.SavesDone == 1; }))
      << "no SaveYourselfDone";
  EXPECT_TRUE(Manager.Holds([](const TClientLog& L) { return L.SaveSucceeded; }));
  Manager.Do([](SmsConn C) { SmsDie(C); });
  EXPECT_TRUE(Manager.Holds([](const TClientLog& L) { return L.Closed; }))
      << "the program did not close its connection";
  const auto Code = Program->Wait(5s);
  ASSERT_TRUE(Code) << "the program is still running after Die";
  EXPECT_EQ(*Code, 0);
  EXPECT_EQ(Program->ErrorOutput(), "");
}

TEST_F(SessionManagerTest, CancelledLogoutAndALostManagerLeaveItRunning) {
  StartRegistered();
  Manager.Do([](SmsConn C) { SmsSaveYourself(C, SmSaveLocal, True, SmInteractStyleNone, False); });
  ASSERT_TRUE(Manager.Holds([](const TClientLog& L) { return L.SavesDone == 1; }));
  Manager.Do([](SmsConn C) { SmsShutdownCancelled(C); });
  Settle();
  // Still answering keys, and saving when asked again.
  XDoTool({"key", "Tab"});
  AwaitLine("focus XPButton2");
  Manager.Do([](SmsConn C) { SmsSaveYourself(C, SmSaveLocal, False, SmInteractStyleNone, True); });
  ASSERT_TRUE(Manager.Holds([](const TClientLog& L) { return L.SavesDone == 2; }));
  Manager.Do([](SmsConn C) { SmsSaveComplete(C); });
  Settle();
  Manager.VanishNow();
  EXPECT_TRUE(Manager.Holds([](const TClientLog& L) { return L.Connection == nullptr; }));
  Settle();
  XDoTool({"key", "Tab"});
  AwaitLine("focus XPButton1");
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->ErrorOutput(), "");
  Session->SendDeleteWindow(Window);
  EXPECT_EQ(Program->Wait(5s), 0);
}

// A manager that takes the connection and never answers holds nothing but the thread the program
// waits on: its window goes on answering keys, and its close box ends it with 0.
class MuteSessionManagerTest : public TAppTest {
protected:
  TSessionManager Manager{false};
};

TEST_F(MuteSessionManagerTest, LeavesTheProgramUsable) {
  Start(WithManager(Manager));
  XDoTool({"key", "Tab"});
  AwaitLine("focus XPButton2");
  Settle();
  Session->SendDeleteWindow(Window);
  const auto Code = Program->Wait(5s);
  ASSERT_TRUE(Code) << "the program does not close";
  EXPECT_EQ(*Code, 0);
}

} // namespace
