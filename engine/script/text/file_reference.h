// The files that a script names, and the folders in which they are looked for.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/file_path.h"

namespace loomcast {

enum class FileReferenceKind { Model = 0, Group = 1, ObjectFile = 2 };

/// Where a file of each kind was last found. It outlasts scripts.
struct RememberedFolders {
  std::array<std::string, 3> byKind = {"MODELS\\", "objects\\", "models\\"};

  std::string& operator[](FileReferenceKind kind) { return byKind[static_cast<size_t>(kind)]; }
};

RememberedFolders& ScriptFolders();

/// The drive, folder, name and extension of the first quoted text of `line`. Nothing when the line
/// has no double quote.
[[nodiscard]] std::optional<FilePath> SplitQuotedPath(std::string_view line);

/// The file that the quoted text in `arguments` names, without a drive and with the extension of
/// its kind. Scripts up to version 5 give a plain name in the remembered folder, and name no group.
[[nodiscard]] std::optional<FilePath> ParseFileReference(std::string_view arguments, int version,
                                                         FileReferenceKind kind);

/// The letter of the current drive, or 0 when the current folder is on none.
[[nodiscard]] char CurrentDrive();

/// The file where `path` says, or else in the first of the usual folders that has it. That folder
/// is remembered.
[[nodiscard]] std::optional<FilePath> FindFileInFolders(FilePath path, FileReferenceKind kind);

}  // namespace loomcast
