// Runs a harness over files instead of libFuzzer's own inputs: each argument is a file, or a
// folder whose files (in all its subfolders) are run in name order. Used by the test suite to
// replay the corpus, so that an input that once broke a harness keeps being tried.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace fs = std::filesystem;

int main(int Argc, char** Argv) {
  std::vector<fs::path> Files;
  for (int I = 1; I < Argc; ++I) {
    const fs::path Arg = Argv[I];
    std::error_code Error;
    if (fs::is_directory(Arg, Error)) {
      for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Arg))
        if (Entry.is_regular_file())
          Files.push_back(Entry.path());
    } else if (fs::is_regular_file(Arg, Error)) {
      Files.push_back(Arg);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", Arg.c_str());
      return 2;
    }
  }
  std::sort(Files.begin(), Files.end());
  if (Files.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...: no inputs to replay\n", Argv[0]);
    return 2;
  }
  for (const fs::path& File : Files) {
    std::ifstream In(File, std::ios::binary);
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(In),
                                  std::istreambuf_iterator<char>()};
    if (!In.good() && !In.eof()) {
      std::fprintf(stderr, "%s: cannot be read\n", File.c_str());
      return 2;
    }
    // Named before it runs, so that the last name printed is the input that stopped a run.
    std::fprintf(stderr, "%s\n", File.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
  }
  std::printf("%zu inputs replayed\n", Files.size());
  return 0;
}
