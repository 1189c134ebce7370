// Starting the engine on a machine without a high-resolution counter.
#include <windows.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "addin/engine_lifetime.h"
#include "tests/support/platform/win32/imports.h"

DECLARE_IMPORT(frequencyImport, QueryPerformanceFrequency, 4);
DECLARE_IMPORT(messageBoxImport, MessageBoxA, 16);

namespace loomcast {
namespace {

// Global, because a diverted Windows function has no parameter through which to reach the test's
// own variables.
std::vector<std::string> shown;

BOOL WINAPI HaveNoCounter(LARGE_INTEGER*) { return FALSE; }

// Returns at once as if OK had been pressed, so no real box holds up the test.
int WINAPI RecordMessage(HWND, const char* text, const char* title, UINT) {
  shown.push_back(std::string(title) + ": " + text);
  return IDOK;
}

TEST(EngineStart, WithoutACounterGoesOnAndTellsTheUserOnceOutsideTheLoaderLock) {
  // Both diversions come before the start, which must already find the counter missing and must
  // not show a real box.
  const DivertedImport counter(frequencyImport, HaveNoCounter);
  const DivertedImport messages(messageBoxImport, RecordMessage);
  shown.clear();
  ASSERT_TRUE(StartEngine(""));
  EXPECT_THAT(shown, testing::IsEmpty()) << "the start runs under the loader lock";
  TellStartProblems();
  EXPECT_THAT(shown, testing::ElementsAre(
                         "Loomcast Viewdeck: High resolution frequency counter not available!"));
  TellStartProblems();
  // Asking for the device must neither fail nor repeat the message, so the count is checked after
  // it.
  EXPECT_NE(GetInitializedDevice(), nullptr);
  EXPECT_EQ(shown.size(), 1u) << "later commands and the first preview say nothing more";
  StopEngine();
}

}  // namespace
}  // namespace loomcast
