#include "system/ProcessStart.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/SysUtils.h"

namespace {

// The arguments as they were at start: a program may take some out of argv afterwards (a test
// framework takes its own options), but the command line stays what it was.
const std::vector<std::string>* gArguments = nullptr;

#ifdef __GLIBC__
// glibc calls each function in the executable's .init_array with argc, argv and envp.
void KeepArguments(int Argc, char** Argv, char**) {
  if (Argc < 0 || !Argv)
    return;
  auto* Kept = new std::vector<std::string>(); // lives until the process ends
  for (int I = 0; I < Argc && Argv[I]; ++I)
    Kept->emplace_back(Argv[I]);
  gArguments = Kept;
}
[[gnu::used, gnu::section(".init_array")]] void (*KeepArgumentsAtStart)(int, char**,
                                                                        char**) = KeepArguments;
#endif

std::vector<std::string> ArgumentsFromProc() {
  std::vector<unsigned char> All;
  ReadRegularFile("/proc/self/cmdline", All);
  std::vector<std::string> Args;
  std::string Current;
  for (const unsigned char Byte : All) {
    if (Byte == '\0') {
      Args.push_back(Current);
      Current.clear();
    } else {
      Current += char(Byte);
    }
  }
  return Args;
}

} // namespace

std::vector<std::string> ProcessArguments() {
  return gArguments ? *gArguments : ArgumentsFromProc();
}

std::string ExecutablePath() {
  if (const auto* Started = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
    struct stat Info {};
    if (lstat(Started, &Info) == 0 && !S_ISLNK(Info.st_mode))
      return Started;
  }
  char Buffer[4096];
  const ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  return N > 0 ? std::string(Buffer, std::size_t(N)) : std::string();
}
