// The name of a file or a folder as one text, in Windows form and code page 932.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/file_path.h"

namespace loomcast {

/// The parts of a path text. Only a backslash separates folders here.
/// Up to and with the last backslash; empty when there is none.
[[nodiscard]] std::string_view FolderOf(std::string_view path);
/// After the last backslash.
[[nodiscard]] std::string_view FileNameOf(std::string_view path);
/// After the last dot of the file name; empty when there is none.
[[nodiscard]] std::string_view ExtensionOf(std::string_view path);
/// `folder` ending in a backslash, unless it is empty.
[[nodiscard]] std::string WithTrailingBackslash(std::string_view folder);

/// A name that compares as Windows compares file names: without regard to case.
class String {
 public:
  String() = default;
  explicit String(std::string_view text) : text_(text) {}

  const std::string& GetText() const { return text_; }
  size_t GetLength() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }

  void Assign(std::string_view text) { text_ = text; }
  void Append(std::string_view text) { text_ += text; }

  bool Equals(std::string_view text) const { return EqualsIgnoringCase(text_, text); }
  bool operator==(const String& other) const { return Equals(other.text_); }

  std::optional<size_t> Find(char character) const;
  std::optional<size_t> ReverseFind(char character) const;

 protected:
  std::string text_;
};

class Path : public String {
 public:
  using String::String;

  /// Becomes the absolute folder of the file `name`, which may be relative to this folder. A name
  /// without a backslash changes nothing. False, and no change, if that folder does not exist.
  [[nodiscard]] bool MakeAbsolute(std::string_view name);

  /// Both end in a backslash.
  [[nodiscard]] bool SetToCurrentDirectory();
  [[nodiscard]] bool SetToTempDirectory();

  /// Makes this the current folder of the whole process, the host included.
  [[nodiscard]] bool ChangeToDriveAndDirectory() const;
  [[nodiscard]] bool IsDirectory() const;

  /// A file in this folder. `name` loses any folder and extension of its own.
  [[nodiscard]] FilePath FillFilePath(std::string_view name, std::string_view extension) const;
  /// The same with the extension taken from `fileName`, unless a backslash follows its last dot.
  [[nodiscard]] FilePath SplitIntoFilePath(std::string_view fileName) const;
  /// The same, but a dot in a folder's name never starts the extension.
  [[nodiscard]] FilePath SplitIntoFilePathAlt(std::string_view fileName) const;

  /// Without a backslash, or a dot, these change nothing; two of them say so.
  bool CutToDirectory();
  void KeepFileName();
  bool StripExtension();
};

}  // namespace loomcast
