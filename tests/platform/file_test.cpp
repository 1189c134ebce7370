/*
 * Exercises files, folders and the clock against the real system. Files are made in a temporary
 * folder for each test, written and read back through one File object, then looked up by paths
 * that vary in case and slashes.
 */
#include "platform/file.h"

#include <gmock/gmock.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

TEST(File, CreatesUpdatesAndReads) {
  const TempFolder folder;
  const std::string path = folder.Write("a.bin", "hello");
  File file;
  ASSERT_TRUE(file.Open(path, FileAccess::Update));
  // One back from the end of five bytes is offset 4, so the two bytes written next replace the `o`
  // and lengthen the file to 6.
  EXPECT_EQ(file.Seek(-1, SeekOrigin::End), 4);
  const uint8_t tail[] = {'!', '?'};
  EXPECT_TRUE(file.Write(tail));
  EXPECT_EQ(file.Length(), 6);
  // The position is 6 after the write, so this would land at -1 and is refused.
  EXPECT_FALSE(file.Seek(-7, SeekOrigin::Current));

  ASSERT_TRUE(file.Open(path, FileAccess::Read));
  uint8_t bytes[8] = {};
  EXPECT_EQ(file.Read(bytes), 6u);
  EXPECT_THAT(bytes, ElementsAre('h', 'e', 'l', 'l', '!', '?', 0, 0));
  EXPECT_FALSE(file.Write(tail));

  EXPECT_FALSE(file.Open(folder.PathOf("missing"), FileAccess::Update));
  EXPECT_FALSE(file.Open(folder.MakeFolder("sub"), FileAccess::Read));
  EXPECT_FALSE(file.Open("", FileAccess::Read));
}

TEST(FileSystem, FindsNamesAsWindowsDoes) {
  const TempFolder folder;
  const std::string japanese = "\x95\x5C.tga";
  folder.MakeFolder("Pictures");
  folder.Write("Pictures\\b.TGA", "");
  folder.Write("pictures\\" + japanese, "");
  folder.Write("PICTURES/a.tga", "");

  // The three spellings above name one folder. The list ignores case in its order, with the
  // double-byte name last.
  EXPECT_THAT(ListFiles(folder.PathOf("Pictures")), ElementsAre("a.tga", "b.TGA", japanese));
  EXPECT_THAT(ListFiles(folder.PathOf()), ElementsAre());
  EXPECT_TRUE(FileExists(folder.PathOf("pictures\\B.tga")));
  EXPECT_TRUE(IsDirectoryPath(folder.PathOf("pictures\\")));
  EXPECT_FALSE(IsDirectoryPath(folder.PathOf("pictures\\b.tga")));
  EXPECT_FALSE(FileExists("Q:" + folder.PathOf().substr(2)));
  EXPECT_EQ(GetAbsolutePath(folder.PathOf("x\\..\\.\\y/z")), folder.PathOf("y\\z"));

  EXPECT_TRUE(RemoveFile(folder.PathOf("Pictures\\" + japanese)));
  EXPECT_FALSE(FileExists(folder.PathOf("Pictures\\" + japanese)));
}

TEST(FileSystem, FreeSpaceSaturatesAt32Bits) {
  const TempFolder folder;
  const uint64_t available = std::filesystem::space(folder.NativePathOf("")).available;
  const std::optional<uint32_t> reported = GetDiskFreeBytes(folder.PathOf());
  ASSERT_TRUE(reported);
  // Half the space allows for other programs writing between the two readings. With 10 GiB free,
  // half exceeds 32 bits, so the report must be exactly UINT32_MAX.
  EXPECT_GE(*reported, std::min<uint64_t>(available / 2, UINT32_MAX));
  EXPECT_FALSE(GetDiskFreeBytes("Q:\\"));
}

TEST(Clock, RunsForwards) {
  EXPECT_GE(GetCounterFrequency(), 1000);
  const int64_t start = ReadCounter();
  // Two readings may fall in the same tick, so the loop waits for a change.
  int64_t now = start;
  // A counter that stands still for a second has stopped.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (now == start && std::chrono::steady_clock::now() < giveUp) now = ReadCounter();
  EXPECT_GT(now, start);
}

}  // namespace
}  // namespace loomcast
