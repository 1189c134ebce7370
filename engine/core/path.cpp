/*
 * Cuts path texts into folder, name and extension, and keeps a folder that file names can be
 * joined to. The cutting functions return views into the caller's text, so that text must outlive
 * them. Joining is plain appending, which is why folders taken from the system first get a
 * trailing backslash.
 */
#include "engine/core/path.h"

#include "platform/file_system.h"

namespace loomcast {
namespace {

constexpr size_t kNotFound = std::string_view::npos;

std::optional<size_t> IfFound(size_t index) {
  return index != kNotFound ? std::optional(index) : std::nullopt;
}

}  // namespace

std::string_view FolderOf(std::string_view path) {
  // Without a backslash the search gives npos, and adding 1 wraps it to 0, so the folder is empty.
  return path.substr(0, FindLastOf(path, "\\") + 1);
}

std::string_view FileNameOf(std::string_view path) { return path.substr(FolderOf(path).size()); }

std::string_view ExtensionOf(std::string_view path) {
  const std::string_view fileName = FileNameOf(path);
  const size_t dot = FindLastOf(fileName, ".");
  return dot != kNotFound ? fileName.substr(dot + 1) : std::string_view();
}

std::string WithTrailingBackslash(std::string_view folder) {
  std::string text(folder);
  // An empty folder stays empty, because a lone backslash would mean the root of the current
  // drive.
  if (!text.empty() && !EndsWithOneOf(text, "\\")) text += '\\';
  return text;
}

std::optional<size_t> String::Find(char character) const {
  return IfFound(FindFirstOf(text_, {&character, 1}));
}

std::optional<size_t> String::ReverseFind(char character) const {
  return IfFound(FindLastOf(text_, {&character, 1}));
}

bool Path::MakeAbsolute(std::string_view name) {
  if (FolderOf(name).empty()) return true;
  // A colon anywhere or a leading backslash keeps this folder out of the result; data\a.bin is
  // appended to it.
  const bool standsAlone = FindFirstOf(name, ":") != kNotFound || name.starts_with('\\');
  const auto absolute =
      GetAbsolutePath(standsAlone ? std::string(name) : text_ + std::string(name));
  if (!absolute || !FileExists(FolderOf(*absolute))) return false;
  text_ = FolderOf(*absolute);
  return true;
}

bool Path::SetToCurrentDirectory() {
  const std::optional<std::string> folder = GetCurrentFolder();
  if (folder) text_ = WithTrailingBackslash(*folder);
  return folder.has_value();
}

bool Path::SetToTempDirectory() {
  const std::optional<std::string> folder = GetTempFolder();
  if (folder) text_ = WithTrailingBackslash(*folder);
  return folder.has_value();
}

bool Path::ChangeToDriveAndDirectory() const { return !IsEmpty() && SetCurrentFolder(text_); }

bool Path::IsDirectory() const { return !IsEmpty() && IsDirectoryPath(text_); }

FilePath Path::FillFilePath(std::string_view name, std::string_view extension) const {
  // The folder must go first, because StripExtension cuts at the last dot of the whole text, even
  // one in a folder's name.
  Path bareName(FileNameOf(name));
  bareName.StripExtension();
  const bool hasDrive = Find(':') == 1u;
  return {.drive = hasDrive ? text_[0] : '\0',
          .directory = std::string_view(text_).substr(hasDrive ? 2 : 0),
          .name = bareName.GetText(),
          .extension = extension};
}

FilePath Path::SplitIntoFilePath(std::string_view fileName) const {
  const size_t dot = FindLastOf(fileName, ".");
  const std::string_view extension = dot != kNotFound ? fileName.substr(dot + 1) : "";
  // Only a backslash right after the dot rules the extension out: ..\save has none, but v1.2\save
  // gives 2\save. SplitIntoFilePathAlt finds none in either.
  return FillFilePath(fileName, extension.starts_with('\\') ? "" : extension);
}

FilePath Path::SplitIntoFilePathAlt(std::string_view fileName) const {
  return FillFilePath(fileName, ExtensionOf(fileName));
}

bool Path::CutToDirectory() {
  const size_t length = FolderOf(text_).size();
  if (length != 0) text_.resize(length);
  return length != 0;
}

void Path::KeepFileName() { text_.erase(0, FolderOf(text_).size()); }

bool Path::StripExtension() {
  const std::optional<size_t> dot = ReverseFind('.');
  if (dot) text_.resize(*dot);
  return dot.has_value();
}

}  // namespace loomcast
