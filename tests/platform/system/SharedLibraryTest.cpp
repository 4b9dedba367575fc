/*
 * Checks TSharedLibrary and LoadOnce against a real system library that the suite itself does not
 * link, and against a library name that does not exist. Loaded asks the dynamic loader whether a
 * library is resident without loading it. This lets the tests see whether a TSharedLibrary closed
 * its handle when it went out of scope: an incomplete library is always closed, and a complete one
 * is closed unless Keep was called. LoadOnce is checked to build its table on the first call only
 * and to report the same result afterwards.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "system/SharedLibrary.h"
#include "system/SysUtils.h"

namespace {

// zlib: on every Debian system (libpng needs it), and not linked by this suite.
constexpr const char* kPresent = "libz.so.1";

// With RTLD_NOLOAD, dlopen returns a handle only for a library already loaded. The dlclose gives
// back the reference that this call took.
bool Loaded(const char* Name) {
  void* Handle = dlopen(Name, RTLD_LAZY | RTLD_NOLOAD);
  if (Handle)
    dlclose(Handle);
  return Handle != nullptr;
}

// Returns the message RequireComplete throws, or "" when the library is complete and nothing is
// thrown.
std::string RaisedBy(const TSharedLibrary& Library) {
  try {
    Library.RequireComplete("test library");
  } catch (const EInvalidOperation& E) {
    return E.what();
  }
  return "";
}

using TVersion = const char* (*)();

} // namespace

TEST(SharedLibrary, AMissingLibraryIsToldWithTheLoadersReasonAndLoadsNothing) {
  TSharedLibrary Library("libpelkarosh-absent.so.9");
  TVersion Version = nullptr;
  // With the open failed, Load leaves the target pointer as it was, null here.
  Library.Load("zlibVersion", Version);
  EXPECT_FALSE(Library.Complete());
  EXPECT_EQ(Version, nullptr);
  EXPECT_NE(Library.OpenError().find("libpelkarosh-absent.so.9"), std::string::npos)
      << Library.OpenError();
  EXPECT_EQ(Library.MissingSymbol(), "");
  // When the open failed there is no missing symbol, so Failure is the loader's reason.
  EXPECT_EQ(Library.Failure(), Library.OpenError());
  EXPECT_EQ(RaisedBy(Library),
            "Cannot load the test library libpelkarosh-absent.so.9 (" + Library.OpenError() + ")");
}

TEST(SharedLibrary, ALibraryMissingAFunctionIsClosedAgainAndACompleteOneIsKept) {
  // Without this precondition, the closing checks below could not tell whether the library was
  // closed.
  ASSERT_FALSE(Loaded(kPresent)) << "this suite must not link " << kPresent;
  {
    TSharedLibrary Library(kPresent);
    TVersion Version = nullptr, Absent = nullptr, After = nullptr;
    Library.Load("zlibVersion", Version);
    Library.Load("pelkarosh_absent", Absent);
    // Once one symbol is missing, Load resolves no further ones, even those the library has.
    Library.Load("zlibCompileFlags", After); // present, but after the first failure
    EXPECT_NE(Version, nullptr);
    EXPECT_EQ(Absent, nullptr);
    EXPECT_EQ(After, nullptr);
    EXPECT_FALSE(Library.Complete());
    EXPECT_EQ(Library.MissingSymbol(), "pelkarosh_absent");
    EXPECT_EQ(Library.Failure(), "libz.so.1 has no pelkarosh_absent");
    EXPECT_EQ(RaisedBy(Library), "The test library libz.so.1 has no pelkarosh_absent");
    Library.Keep(); // asked for, but a library that lacks a function is never left open
  }
  // Going out of scope closed the library despite the Keep call.
  EXPECT_FALSE(Loaded(kPresent)) << "the incomplete library is still open";

  TVersion Version = nullptr;
  {
    TSharedLibrary Library(kPresent);
    Library.Load("zlibVersion", Version);
    EXPECT_TRUE(Library.Complete());
    EXPECT_EQ(Library.Failure(), "");
    EXPECT_EQ(RaisedBy(Library), "");
  }
  EXPECT_FALSE(Loaded(kPresent)) << "a complete library not kept is closed too";
  {
    TSharedLibrary Library(kPresent);
    Library.Load("zlibVersion", Version);
    Library.Keep();
  }
  // Keep on a complete library leaves it loaded after the object is destroyed.
  ASSERT_TRUE(Loaded(kPresent));
  EXPECT_EQ(std::string(Version()).substr(0, 1), "1"); // the kept function still runs
}

namespace {

struct TZlib {
  TVersion Version = nullptr;
  TVersion Absent = nullptr;
};

} // namespace

// A loader's table is made at its first call only; later calls get the same table, or the same
// reason why there is none.
TEST(SharedLibrary, LoadOnceMakesTheTableAtTheFirstCallAndTellsTheSameAfterwards) {
  int Fills = 0;
  // Each lambda passes its own fill function, and Fills counts how many times any of them ran.
  auto Absent = [&](std::string& Why) {
    return LoadOnce<TZlib>(
        "libpelkarosh-absent.so.9", TSharedLibrary::TBinding::Now, "test library",
        [&](TSharedLibrary& L, TZlib& T) {
          ++Fills;
          L.Load("zlibVersion", T.Version);
        },
        Why);
  };
  auto Incomplete = [&](std::string& Why) {
    return LoadOnce<TZlib>(
        kPresent, TSharedLibrary::TBinding::Lazy, nullptr,
        [&](TSharedLibrary& L, TZlib& T) {
          ++Fills;
          L.Load("zlibVersion", T.Version);
          L.Load("pelkarosh_absent", T.Absent);
        },
        Why);
  };
  auto Complete = [&](std::string& Why) {
    return LoadOnce<TZlib>(
        kPresent, TSharedLibrary::TBinding::Now, nullptr,
        [&](TSharedLibrary& L, TZlib& T) {
          ++Fills;
          L.Load("zlibVersion", T.Version);
        },
        Why);
  };
  // Both rounds expect Fills to be 3, so the second round must reuse every result, failures
  // included, without filling any table again.
  for (int Call = 1; Call <= 2; ++Call) {
    SCOPED_TRACE("call " + std::to_string(Call));
    std::string Why = "not said";
    EXPECT_EQ(Absent(Why), nullptr);
    // An rfind at position 0 that returns 0 is a starts-with test; the loader's own reason
    // follows.
    EXPECT_EQ(Why.rfind("Cannot load the test library libpelkarosh-absent.so.9 (", 0), 0u) << Why;
    EXPECT_EQ(Incomplete(Why), nullptr);
    EXPECT_EQ(Why, "libz.so.1 has no pelkarosh_absent");
    const TZlib* Zlib = Complete(Why);
    ASSERT_NE(Zlib, nullptr);
    EXPECT_EQ(Why, "");
    EXPECT_EQ(std::string(Zlib->Version()).substr(0, 1), "1");
    EXPECT_EQ(Fills, 3) << "a table was made again";
  }
  // LoadOnce keeps a complete library open for the table it returned.
  EXPECT_TRUE(Loaded(kPresent)) << "the complete library was not kept open";
}
