// The built DLL's commands that start programs, with recorders standing in for the programs.
#include <fstream>
#include <optional>

#include "engine/core/scope_guard.h"
#include "tests/addin/win32/installation.h"
#include "tools/host/win32/addin_library.h"

namespace loomcast {
namespace {

using host::AddinLibrary;
using host::BuiltFile;

// It has blanks, and ends in 表, whose second byte looks like a backslash.
const std::string kFolder = "C:\\Viewdeck Player \x95\x5C";
const std::string kPlayer = kFolder + "\\LMCPlay.exe";
const std::string kCapture = kFolder + "\\capture.exe";

/// The command line that the recorder at `program` was started with.
std::optional<std::string> AwaitLaunch(const std::string& program) {
  const std::string record = program + ".launch";
  // waitedMs adds up the sleeps alone, not the time spent reading, so a launch counts as missing
  // after 6,000 tries of 10 ms, a minute or a little more.
  for (int waitedMs = 0; waitedMs < 60'000; waitedMs += 10, Sleep(10)) {
    // getline fails while the record is absent or still empty, so polling goes on until there is a
    // first line to return.
    if (std::string commandLine; std::getline(std::ifstream(record), commandLine)) {
      // The record is removed so that a later wait for the same program sees the next launch and
      // not this one. The file may still be held open by its writer, hence the retries on a
      // sharing violation; another error ends them at once.
      for (int tries = 0; tries < 10'000 && !DeleteFileA(record.c_str()) &&
                          GetLastError() == ERROR_SHARING_VIOLATION;
           ++tries) {
        Sleep(1);
      }
      return commandLine;
    }
  }
  return std::nullopt;
}

// Handle values are multiples of four, so this probes 4, 8 and so on up to 0xFFC, 1,023
// candidates, and counts those that GetHandleInformation accepts. The count is meant for comparing
// two moments.
int CountOpenHandles() {
  int count = 0;
  for (uintptr_t handle = 4; handle < 0x1000; handle += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags)) ++count;
  }
  return count;
}

class PlayerTest : public InstallationTest {
 protected:
  static void SetUpTestSuite() {
    CreateDirectoryA(kFolder.c_str(), nullptr);
    // Windows would start "C:\Viewdeck.exe" for a command line that lacked its quotes.
    for (const std::string& program : {kPlayer, kCapture, std::string("C:\\Viewdeck.exe")}) {
      // TRUE makes the copy fail where the program already exists, which leaves that one in place.
      CopyFileA(BuiltFile("launch_recorder.exe").c_str(), program.c_str(), TRUE);
    }
  }

  static void Install(const std::string& folder) {
    // A null name sets the key's default value, which holds the program's full path; "Path" holds
    // its folder alone.
    kPlayerKey.SetText(nullptr, folder + "\\LMCPlay.exe");
    kPlayerKey.SetText("Path", folder);
  }
};

TEST_F(PlayerTest, CommandsStartTheInstalledPrograms) {
  Install(kFolder);
  const AddinLibrary addin;

  EXPECT_EQ(addin.Call("OnPlay"), 1);
  EXPECT_EQ(AwaitLaunch(kPlayer), '"' + kPlayer + "\" /play");
  EXPECT_EQ(addin.Call("OnPack"), 1);
  EXPECT_EQ(AwaitLaunch(kPlayer), '"' + kPlayer + "\" /packngo");
  EXPECT_EQ(addin.Call("OnCapture"), 1);
  EXPECT_EQ(AwaitLaunch(kCapture), '"' + kCapture + '"');
}

TEST_F(PlayerTest, WithoutAnInstallationTheBareNamesAreUsed) {
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  // The guard stands before the assertion, so the old directory also comes back when the assertion
  // ends the test early.
  const ScopeGuard restore([&] { SetCurrentDirectoryA(previous); });
  ASSERT_TRUE(SetCurrentDirectoryA(kFolder.c_str()));
  const AddinLibrary addin;

  EXPECT_EQ(addin.Call("OnPlay"), 1);
  EXPECT_EQ(AwaitLaunch(kPlayer), "\"LMCPlay.exe\" /play");
  EXPECT_EQ(addin.Call("OnCapture"), 1);
  EXPECT_EQ(AwaitLaunch(kCapture), "\"capture.exe\"");
}

TEST_F(PlayerTest, AProgramThatDoesNotStartIsNotReported) {
  Install("C:\\Nowhere");
  const AddinLibrary addin;
  for (const char* command : {"OnPlay", "OnPack", "OnCapture"}) EXPECT_EQ(addin.Call(command), 1);
}

TEST_F(PlayerTest, CommandsLeaveNoHandleOpen) {
  Install(kFolder);
  const AddinLibrary addin;
  const auto startBoth = [&] {
    addin.Call("OnPlay");
    addin.Call("OnCapture");
    return AwaitLaunch(kPlayer) && AwaitLaunch(kCapture);
  };

  // Windows opens handles of its own the first time.
  ASSERT_TRUE(startBoth());
  const int handles = CountOpenHandles();
  ASSERT_TRUE(startBoth());
  EXPECT_EQ(CountOpenHandles(), handles);
}

TEST_F(PlayerTest, TheLibraryUnloads) {
  Install("C:\\Nowhere");
  // The temporary library is destroyed at the end of this statement, so the next line already
  // looks at the process without it.
  EXPECT_EQ(AddinLibrary().Call("OnPlay"), 1);
  EXPECT_EQ(GetModuleHandleA("LMCIFace.dll"), nullptr);
}

}  // namespace
}  // namespace loomcast
