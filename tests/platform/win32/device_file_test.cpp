/*
 * A named pipe is opened by path just as a file is, so the test keeps one alive and expects
 * `File::Open` to refuse it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file.h"

namespace loomcast {
namespace {

TEST(File, APipeIsNoFile) {
  constexpr char kName[] = R"(\\.\pipe\loomcast-silent)";
  const HANDLE pipe = CreateNamedPipeA(kName, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(File().Open(kName, FileAccess::Read));
  CloseHandle(pipe);
}

}  // namespace
}  // namespace loomcast
