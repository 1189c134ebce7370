// A file's path split into fixed fields, as picture records and media sources keep it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/text.h"

namespace loomcast {

/// The values are stored in files. Only the kinds with an extension of their own have a name.
enum class FileType : uint8_t {
  Unknown = 0,
  Model = 1,
  Script = 2,
  BeginPosition = 4,
  Tga = 6,
  Tiff = 7,
  Gif = 8,
  Pcx = 9,
  FontOutline = 10,
  FontMetrics = 11,
  Temporary = 13,
};

struct FilePath {
  /// The buffer size that the path of a scene, object or picture file has to fit.
  static constexpr size_t kMaxPathSize = 256;

  char drive = 0;            ///< An upper-case letter, or 0 for none.
  FixedText<256> directory;  ///< With its trailing backslash.
  FixedText<81> name;
  FixedText<5> extension;  ///< Without the dot.

  static FilePath From(std::string_view text) {
    FilePath path;
    path.Parse(text);
    return path;
  }

  /// Takes the parts that `text` gives, or its first quoted stretch if it has one, and keeps the
  /// others. A text without a file name changes nothing.
  void Parse(std::string_view text);

  /// The whole path, on the current drive if it has no drive and starts with no backslash.
  /// Empty when it would not fit a buffer of `bufferSize` bytes.
  [[nodiscard]] std::string Format(size_t bufferSize = std::string::npos) const;
  /// The same without adding a drive, and only the file name if the folder is the current one.
  [[nodiscard]] std::string FormatRelative(size_t bufferSize = std::string::npos) const;
  /// Name and extension.
  [[nodiscard]] std::string FileName() const;

  [[nodiscard]] bool Exists() const;
  /// Without regard to case; `==` is exact.
  [[nodiscard]] bool Equals(const FilePath& other) const;
  bool operator==(const FilePath&) const = default;

  /// "???" for a type without an extension.
  void SetTypeExtension(FileType type);
  /// Only an upper-case extension is recognised.
  [[nodiscard]] FileType TypeOfExtension() const;
};

}  // namespace loomcast
