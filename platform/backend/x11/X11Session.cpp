// The X11 backend: X session management (XSMP). A desktop's session manager (xfce4-session,
// lxqt-session, ksmserver, gnome-session's XSMP bridge) announces itself in SESSION_MANAGER; the
// program registers with it once its first frame is on the screen, and the session's end
// reaches it as a Terminate event, which closes the main window as its close box does.
//
//   message from the manager   answer
//   SaveYourself               SaveYourselfDone at once, successful: there is nothing to save
//   Die                        Terminate; the connection is closed
//   SaveComplete               nothing: the program changed nothing while the session saved
//   ShutdownCancelled          nothing: the program goes on as it was
//   (connection lost)          the connection is closed; the program goes on
//
// The program asks never to be restarted (SmRestartNever): it keeps no state a new session
// could bring back. The connection is opened on a thread of its own, so that a manager that
// never answers holds nothing but that thread.
#include "backend/x11/X11Private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace x11 {

namespace {

// libICE's own handlers end the process on a broken connection or a protocol error; ours leave
// the connection to be closed where IceProcessMessages reports it.
void OnIceIOError(IceConn) {}
void OnIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void OnSmcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer) {}

void OnSaveComplete(SmcConn, SmPointer) {}

void OnShutdownCancelled(SmcConn, SmPointer) {}

} // namespace

} // namespace x11

using namespace x11;

void TX11Backend::TImpl::OnSaveYourself(SmcConn Connection, SmPointer Data, int, Bool, int, Bool) {
  static_cast<TImpl*>(Data)->FSession.SaveYourselfDone(Connection, True);
}

void TX11Backend::TImpl::OnDie(SmcConn, SmPointer Data) {
  static_cast<TImpl*>(Data)->EndSession(true);
}

void TX11Backend::TImpl::ConnectSessionManager() {
  const char* Address = std::getenv("SESSION_MANAGER");
  if (!Address || !*Address || FSessionConnection)
    return;
  std::string Why;
  if (!LoadSessionLibrary(FSession, Why)) {
    std::fprintf(stderr,
                 "X session management: %s; the session's end will not close the "
                 "window\n",
                 Why.c_str());
    return;
  }
  FSession.SetIOErrorHandler(OnIceIOError);
  FSession.SetIceErrorHandler(OnIceError);
  FSession.SetErrorHandler(OnSmcError);
  // The manager answers the registration before SmcOpenConnection returns, and one that takes
  // the connection and never answers would hold the program there: the connection is opened on
  // a thread of its own, which hands it over through a pipe the loop watches. Until then the
  // main thread makes no call of libSM or libICE, and afterwards the thread makes none.
  struct TOpening {
    int Pipe[2] = {-1, -1};
    SmcConn Connection = nullptr;
    std::string Error;
    ~TOpening() {
      for (int Fd : Pipe)
        if (Fd >= 0)
          close(Fd);
    }
  };
  auto Opening = std::make_shared<TOpening>();
  if (pipe2(Opening->Pipe, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "X session management: cannot create a pipe: %s\n", std::strerror(errno));
    return;
  }
  const TSessionLibrary Calls = FSession;
  try {
    std::thread([Opening, Calls, Self = this] {
      SmcCallbacks Callbacks{};
      Callbacks.save_yourself.callback = OnSaveYourself;
      Callbacks.save_yourself.client_data = Self;
      Callbacks.die.callback = OnDie;
      Callbacks.die.client_data = Self;
      Callbacks.save_complete.callback = OnSaveComplete;
      Callbacks.shutdown_cancelled.callback = OnShutdownCancelled;
      char Error[256] = "";
      char* ClientId = nullptr;
      Opening->Connection =
          Calls.OpenConnection(nullptr, nullptr, SmProtoMajor, SmProtoMinor,
                               SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                                   SmcShutdownCancelledProcMask,
                               &Callbacks, nullptr, &ClientId, sizeof Error, Error);
      std::free(ClientId);
      Opening->Error = Error;
      const char Byte = 1;
      const ssize_t Written = write(Opening->Pipe[1], &Byte, 1);
      (void)Written; // a pipe just made has room for one byte
    }).detach();
  } catch (const std::system_error& E) {
    std::fprintf(stderr, "X session management: cannot start a thread: %s\n", E.what());
    return;
  }
  const std::string Manager = Address;
  FWatches.Watch(Opening->Pipe[0], wcReadable, [this, Opening, Manager](unsigned) {
    FWatches.Unwatch(Opening->Pipe[0]);
    if (!Opening->Connection) {
      std::fprintf(
          stderr, "X session management: cannot connect to the session manager at \"%s\": %s\n",
          Manager.c_str(), Opening->Error.empty() ? "no reason given" : Opening->Error.c_str());
      return;
    }
    FSessionConnection = Opening->Connection;
    SetSessionProperties();
    FSessionFd = FSession.IceDescriptor(FSession.GetIceConnection(FSessionConnection));
    FWatches.Watch(FSessionFd, wcReadable, [this](unsigned) {
      if (!FSessionConnection)
        return;
      const IceProcessMessagesStatus Result =
          FSession.ProcessMessages(FSession.GetIceConnection(FSessionConnection), nullptr, nullptr);
      if (Result != IceProcessMessagesSuccess)
        EndSession(false);
    });
  });
}

// What every client tells its manager: who runs it, how it was started, and that it is not to
// be started again.
void TX11Backend::TImpl::SetSessionProperties() {
  std::string User = std::to_string(getuid());
  if (const passwd* Entry = getpwuid(getuid()))
    User = Entry->pw_name;
  std::string Program = program_invocation_name;
  char RestartNever = SmRestartNever;
  SmPropValue ProgramValue{int(Program.size()), Program.data()};
  SmPropValue UserValue{int(User.size()), User.data()};
  SmPropValue StyleValue{1, &RestartNever};
  SmProp Properties[] = {
      {const_cast<char*>(SmProgram), const_cast<char*>(SmARRAY8), 1, &ProgramValue},
      {const_cast<char*>(SmUserID), const_cast<char*>(SmARRAY8), 1, &UserValue},
      {const_cast<char*>(SmCloneCommand), const_cast<char*>(SmLISTofARRAY8), 1, &ProgramValue},
      {const_cast<char*>(SmRestartCommand), const_cast<char*>(SmLISTofARRAY8), 1, &ProgramValue},
      {const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &StyleValue},
  };
  SmProp* List[] = {&Properties[0], &Properties[1], &Properties[2], &Properties[3], &Properties[4]};
  FSession.SetProperties(FSessionConnection, int(std::size(List)), List);
}

// The manager said Die (Dying), or the connection broke: either way it is closed, and only the
// first tells the program to end.
void TX11Backend::TImpl::EndSession(bool Dying) {
  if (!FSessionConnection)
    return;
  FSession.CloseConnection(FSessionConnection, 0, nullptr);
  FSessionConnection = nullptr;
  FWatches.Unwatch(FSessionFd);
  FSessionFd = -1;
  if (Dying) {
    TInputEvent E;
    E.Kind = TInputEvent::Terminate;
    E.Time = FServerTime + (MonotonicMs() - FServerTimeLocal);
    FQueue.push_back(E);
  }
}
