/*
 * Checks how settings are stored in the registry and read back, and how the player's registered
 * path becomes a folder. The first test goes through the write functions, while the other two put
 * values under the keys directly, so that the readers also meet types, lengths and endings of the
 * test's choosing. A value that cannot be used has to come back as an empty optional. The first
 * and last tests expect their values to be absent at the start.
 */
#include "addin/win32/registry.h"

#include "addin/win32/player.h"
#include "tests/addin/win32/installation.h"

namespace loomcast {
namespace {

using namespace std::string_view_literals;
using RegistryTest = InstallationTest;

TEST_F(RegistryTest, SettingsAreStoredUnderTheProductKeyWithTheirTypes) {
  EXPECT_EQ(ReadProductValue("LastSpeed", 20), std::nullopt);
  EXPECT_EQ(ReadProductNumber("FirstTimeApply"), std::nullopt);

  ASSERT_TRUE(WriteProductString("LastSpeed", "Fast "));
  // The number has its top bit set, so it also shows that the full unsigned range survives the
  // round trip.
  ASSERT_TRUE(WriteProductNumber("FirstTimeApply", 0x80000001));
  EXPECT_EQ(ReadProductValue("LastSpeed", 20), "Fast ");
  EXPECT_EQ(ReadProductNumber("FirstTimeApply"), 0x80000001);

  const auto storedSize = [](const char* name, DWORD types) {
    DWORD size = 0;
    // Without a buffer RegGetValueA reports just the size. If the stored type is not among the
    // allowed ones the call fails, so the sizes below check the types too.
    RegGetValueA(kSettingsKey.root, kSettingsKey.path, name, types, nullptr, nullptr, &size);
    return size;
  };
  // Five characters and the terminator make 6 bytes; Windows may report more than that for a
  // string.
  EXPECT_GE(storedSize("LastSpeed", RRF_RT_REG_SZ), 6u);
  EXPECT_EQ(storedSize("FirstTimeApply", RRF_RT_REG_DWORD), 4u);
}

TEST_F(RegistryTest, OnlyValuesOfTheRightTypeAndSizeAreRead) {
  const struct {
    DWORD type;
    std::string_view bytes;
    std::optional<std::string> text;
    std::optional<uint32_t> number;
  } cases[] = {
      {REG_SZ, "abc\0"sv, "abc"},
      {REG_SZ, "1234567\0"sv, "1234567"},
      {REG_SZ, "12345678\0"sv},
      {REG_SZ, "ab\0cd\0"sv, "ab"},
      {REG_SZ, "abcdef"sv.substr(0, 5), "abcde"},
      {REG_SZ, "123456789"sv.substr(0, 8)},
      {REG_EXPAND_SZ, "abc\0"sv, "abc"},
      {REG_BINARY, "abc\0"sv},
      {REG_DWORD, "A\1\0\0"sv, std::nullopt, 0x141},
      {REG_DWORD, "A\1"sv},
      {REG_QWORD, "A\0\0\0\0\0\0\0"sv},
  };
  for (const auto& stored : cases) {
    SCOPED_TRACE(&stored - cases);
    kSettingsKey.Set("Value", stored.type, stored.bytes);
    // The limit of 8 counts the terminator: "1234567" fits, "12345678" does not, and neither do
    // eight bytes stored without a terminator. Five unterminated bytes still read as "abcde", and
    // text ends at its first zero.
    EXPECT_EQ(ReadProductValue("Value", 8), stored.text);
    EXPECT_EQ(ReadProductNumber("Value"), stored.number);
  }
}

TEST_F(RegistryTest, FoldersComeFromThePlayersPath) {
  EXPECT_EQ(GetTransitionsFolder(), std::nullopt);

  // This is 3 + 252 = 255 characters, which the added backslash brings to 256. One more character
  // and there is no folder.
  const std::string longest = "C:\\" + std::string(252, 'x');
  const struct {
    std::string path;
    std::optional<std::string> folder;
  } cases[] = {
      {"C:\\Player", "C:\\Player\\"},
      {"C:\\Player\\", "C:\\Player\\"},
      {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},  // 表, whose second byte looks like a backslash
      {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},
      {longest, longest + "\\"},
      {longest + "x"},
      {""},
  };
  for (const auto& [path, folder] : cases) {
    SCOPED_TRACE(path);
    kPlayerKey.SetText("Path", path);
    EXPECT_EQ(GetAppFolder(kPlayerProgram), folder);
    EXPECT_EQ(GetTransitionsFolder(),
              folder ? std::optional(*folder + "Transitions\\") : std::nullopt);
    EXPECT_EQ(GetSoundsFolder(), folder ? std::optional(*folder + "Sounds\\") : std::nullopt);
  }
}

}  // namespace
}  // namespace loomcast
