/*
 * Checks how file names are split into drive, directory, name and extension, put together again,
 * compared and resolved against real folders. FilePath holds the four parts separately, while Path
 * holds one text, and the split and fill functions lead from the second to the first. Many cases
 * contain a two-byte character ending in the byte of a backslash, which a search byte by byte
 * would mistake for a separator. The last test changes the current folder of the whole process and
 * has to restore it.
 */
#include "engine/core/path.h"

#include <gtest/gtest.h>

#include "engine/core/scope_guard.h"
#include "platform/file_system.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

const std::string kHyou = "\x95\x5C";  // Its trail byte is a backslash.

// Joins the four parts with bars so that one comparison covers them all; a missing drive shows as
// a dash.
std::string Fields(const FilePath& path) {
  return std::string(1, path.drive ? path.drive : '-') + "|" + std::string(path.directory.View()) +
         "|" + std::string(path.name.View()) + "|" + std::string(path.extension.View());
}

TEST(FilePath, ParsingKeepsWhatTheTextDoesNotGive) {
  // Parts absent from the text keep their old values, but a text without a file name changes
  // nothing, not even the drive. A final dot counts as an empty extension, unlike no dot at all.
  // Extensions are cut to four bytes. The last name has 81 bytes and is cut to 79, since an 80th
  // would keep half of a character.
  const std::pair<std::string, std::string> cases[] = {
      {R"("e:\pics\a b.tga" -x)", R"(E|\pics\|a b|tga)"},
      {"b.gif", R"(D|\old\|b|gif)"},
      {"x.y/c", "D|x.y/|c|ext"},
      {"1:d.", R"(D|\old\|d|)"},
      {"a.b.longer", R"(D|\old\|a.b|long)"},
      {R"(E:\pics\)", R"(D|\old\|name|ext)"},
      {R"(E:\pics\.tga)", R"(D|\old\|name|ext)"},
      {"\\" + kHyou + "\\" + kHyou + ".tga", "D|\\" + kHyou + "\\|" + kHyou + "|tga"},
      {std::string(79, 'n') + kHyou, R"(D|\old\|)" + std::string(79, 'n') + "|ext"},
  };
  for (const auto& [text, expected] : cases) {
    FilePath path = FilePath::From(R"(D:\old\name.ext)");
    path.Parse(text);
    EXPECT_EQ(Fields(path), expected);
  }
}

TEST(FilePath, FormatsAndCompares) {
  const std::string drive = GetCurrentFolder().value().substr(0, 2);
  EXPECT_EQ(FilePath::From(R"(\pics\a.tga)").Format(), R"(\pics\a.tga)");
  EXPECT_EQ(FilePath::From(R"(pics\a)").Format(), drive + R"(pics\a)");
  // The directory has no closing separator although its last byte looks like one, so Format must
  // add a backslash.
  EXPECT_EQ((FilePath{'C', "\\" + kHyou, "a", "b"}).Format(), "C:\\" + kHyou + "\\a.b");
  EXPECT_EQ(FilePath::From(R"(C:\a.b)").Format(8), R"(C:\a.b)");
  // The text has six characters, yet a limit of 7 is refused. Too small a limit gives an empty
  // text, not a shortened one.
  EXPECT_EQ(FilePath::From(R"(C:\a.b)").Format(7), "");

  const FilePath here{'C', GetCurrentFolder().value().substr(2), "a", "b"};
  EXPECT_EQ(here.FormatRelative(), "a.b");
  EXPECT_EQ(FilePath::From(GetCurrentFolder().value() + R"(\a.b)").FormatRelative(), "a.b");
  EXPECT_EQ(FilePath::From(R"(pics\a.b)").FormatRelative(), R"(pics\a.b)");

  EXPECT_TRUE(FilePath::From("c:\\X\\" + kHyou + ".TGA")
                  .Equals(FilePath::From("C:\\x\\" + kHyou + ".tga")));
  // The second bytes look like A and a but belong to two different characters, so ignoring case
  // must not make them equal.
  EXPECT_FALSE(FilePath::From("\x83\x41.tga").Equals(FilePath::From("\x83\x61.tga")));
  EXPECT_FALSE(FilePath::From("C:a").Equals(FilePath::From("D:a")));
  EXPECT_TRUE((FilePath{'c', "\\x\\", "a", "b"}).Equals(FilePath::From(R"(C:\x\a.b)")));
}

TEST(FilePath, KnowsUpperCaseExtensions) {
  FilePath path = FilePath::From("a.tga");
  // The lower-case extension is not recognized; only the upper-case form that SetTypeExtension
  // writes is.
  EXPECT_EQ(path.TypeOfExtension(), FileType::Unknown);
  path.SetTypeExtension(FileType::Tga);
  EXPECT_EQ(path.FileName(), "a.TGA");
  EXPECT_EQ(path.TypeOfExtension(), FileType::Tga);
  path.SetTypeExtension(FileType{99});
  EXPECT_EQ(path.FileName(), "a.???");
}

TEST(Path, SplitsNames) {
  const Path folder(R"(C:\pics\)");
  EXPECT_EQ(Fields(folder.SplitIntoFilePath(R"(x\a.b.tga)")), R"(C|\pics\|a.b|tga)");
  EXPECT_EQ(Fields(folder.SplitIntoFilePath(R"(..\a)")), R"(C|\pics\|a|)");
  // The dot belongs to the folder part, so the file has no extension.
  EXPECT_EQ(Fields(folder.SplitIntoFilePathAlt(R"(x.y\a)")), R"(C|\pics\|a|)");
  EXPECT_EQ(Fields(Path().FillFilePath("a.tga", "gif")), "-||a|gif");
  EXPECT_EQ(Fields(Path("\\").FillFilePath(kHyou, "")), "-|\\|" + kHyou + "|");
  // A colon marks a drive only as the second character of the text; here it stays in the
  // directory.
  EXPECT_EQ(Fields(Path(R"(\a:b\)").FillFilePath("n", "e")), R"(-|\a:b\|n|e)");
  // An empty text must stay empty, because a lone backslash would mean the root.
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(WithTrailingBackslash("C:\\" + kHyou), "C:\\" + kHyou + "\\");

  Path path("C:\\" + kHyou + ".tga");
  EXPECT_TRUE(path.CutToDirectory());
  EXPECT_EQ(path, Path("c:\\"));
  path.Append(kHyou + ".a.b");
  path.KeepFileName();
  EXPECT_TRUE(path.StripExtension());
  // Only a bare name is left, so there is no directory to cut to and the text stays as it is.
  EXPECT_FALSE(path.CutToDirectory());
  EXPECT_EQ(path.GetText(), kHyou + ".a");
}

TEST(Path, FollowsFoldersThatExist) {
  const TempFolder folder;
  const std::string sub = folder.MakeFolder("sub");
  Path path(folder.PathOf());
  // Only the folder part has to exist: a.tga was never created. When the folder is missing, the
  // path keeps its old text.
  EXPECT_TRUE(path.MakeAbsolute("a.tga"));
  EXPECT_FALSE(path.MakeAbsolute(R"(missing\a.tga)"));
  EXPECT_EQ(path.GetText(), folder.PathOf());
  EXPECT_TRUE(path.MakeAbsolute(R"(sub\..\sub\a.tga)"));
  EXPECT_EQ(path.GetText(), sub);
  // A name with a drive stands alone.
  ASSERT_EQ(sub[1], ':');
  EXPECT_TRUE(path.MakeAbsolute(sub + "a.tga"));
  EXPECT_EQ(path.GetText(), sub);
  EXPECT_TRUE(path.IsDirectory());

  Path before, current, temp;
  ASSERT_TRUE(before.SetToCurrentDirectory());
  // Declared after the temporary folder, so it runs before that folder is destroyed; Windows does
  // not remove a folder that is some process's current one.
  const ScopeGuard goBack([&] { EXPECT_TRUE(before.ChangeToDriveAndDirectory()); });
  ASSERT_TRUE(path.ChangeToDriveAndDirectory() && current.SetToCurrentDirectory());
  EXPECT_EQ(current, path);
  // So does a name from the root of the current drive.
  EXPECT_TRUE(path.MakeAbsolute(sub.substr(2) + R"(..\a.tga)"));
  EXPECT_EQ(path.GetText(), folder.PathOf());
  ASSERT_TRUE(path.MakeAbsolute(sub + "a.tga"));
  folder.Write("sub\\a.tga", "");
  // The bare name is found because the current folder is still the one the file was written to.
  EXPECT_TRUE(FilePath::From("a.tga").Exists());
  EXPECT_FALSE(FilePath::From("b.tga").Exists());
  EXPECT_TRUE(temp.SetToTempDirectory() && sub.starts_with(temp.GetText()));
}

}  // namespace
}  // namespace loomcast
