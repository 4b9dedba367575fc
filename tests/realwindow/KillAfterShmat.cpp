// Preloaded into the program by the shared-memory test (LD_PRELOAD): once the program has
// attached a shared memory segment (shmat), its next wait for the X server (poll) kills it with
// SIGKILL, as a user or a session would kill a program whose server is slow to answer while it
// sets up shared memory. Only a process named PELKAROSH_KILL_AFTER_SHMAT does so.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

bool gArmed = false;

bool ThisProgram() {
  const char* Program = std::getenv("PELKAROSH_KILL_AFTER_SHMAT");
  return Program && std::strcmp(program_invocation_short_name, Program) == 0;
}

} // namespace

extern "C" void* shmat(int Id, const void* Address, int Flags) {
  using TShmat = void* (*)(int, const void*, int);
  static const auto Real = reinterpret_cast<TShmat>(dlsym(RTLD_NEXT, "shmat"));
  void* Attached = Real(Id, Address, Flags);
  if (Attached != reinterpret_cast<void*>(-1) && ThisProgram())
    gArmed = true;
  return Attached;
}

extern "C" int poll(pollfd* Fds, nfds_t Count, int Timeout) {
  using TPoll = int (*)(pollfd*, nfds_t, int);
  static const auto Real = reinterpret_cast<TPoll>(dlsym(RTLD_NEXT, "poll"));
  if (gArmed)
    kill(getpid(), SIGKILL);
  return Real(Fds, Count, Timeout);
}
