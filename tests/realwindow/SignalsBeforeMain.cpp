// Preloaded into the program by the early-signal tests (LD_PRELOAD): it stands in for the C
// library's __libc_start_main, which the program's entry calls, and hands it a main of its own
// that sends the process the signals PELKAROSH_SIGNALS_BEFORE_MAIN lists (numbers separated by
// commas) and then runs the program's main. They arrive after the program's constructors and
// before its main has done anything, so before its window system has started: the moment a
// session's signal in the program's first milliseconds finds. Only a process named
// PELKAROSH_SIGNALS_PROGRAM does so, so a launcher the program is started through (env) does
// not.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using TMain = int (*)(int, char**, char**);
TMain gRealMain = nullptr;

int SignalFirst(int Argc, char** Argv, char** Envp) {
  const char* Program = std::getenv("PELKAROSH_SIGNALS_PROGRAM");
  const char* List = std::getenv("PELKAROSH_SIGNALS_BEFORE_MAIN");
  if (Program && List && std::strcmp(program_invocation_short_name, Program) == 0) {
    for (const char* P = List; *P;) {
      char* End = nullptr;
      const long Signal = std::strtol(P, &End, 10);
      if (End == P)
        break;
      kill(getpid(), int(Signal));
      P = *End == ',' ? End + 1 : End;
    }
  }
  return gRealMain(Argc, Argv, Envp);
}

} // namespace

extern "C" int __libc_start_main(TMain Main, int Argc, char** Argv, void (*Init)(), void (*Fini)(),
                                 void (*RtldFini)(), void* StackEnd) {
  using TStart = int (*)(TMain, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto Real = reinterpret_cast<TStart>(dlsym(RTLD_NEXT, "__libc_start_main"));
  gRealMain = Main;
  return Real(SignalFirst, Argc, Argv, Init, Fini, RtldFini, StackEnd);
}
