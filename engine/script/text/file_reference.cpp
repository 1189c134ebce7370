/*
 * Turns the quoted text of a script line into a file path and looks for that file on disk. Parsing
 * fixes the drive and extension and, for plain names, takes the folder from the remembered ones; a
 * successful search updates the folder for its kind, which affects later plain names.
 */
#include "engine/script/text/file_reference.h"

#include "engine/core/path.h"
#include "engine/script/text/tokenizer.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

// Indexed by the value of FileReferenceKind, so the order must follow that enumeration.
constexpr std::array<std::string_view, 3> kExtensions = {"MDL", "grp", "obf"};
constexpr int kLastVersionWithPlainNames = 5;

std::optional<FilePath> ParsePlainName(std::string_view arguments, FileReferenceKind kind) {
  const auto name = ReadQuotedString(arguments);
  if (!name) return std::nullopt;
  FilePath path;
  path.directory = ScriptFolders()[kind];
  path.name = *name;
  return path;
}

std::string CurrentFolderWithoutDrive() {
  Path current;
  if (!current.SetToCurrentDirectory()) return {};
  // "C:\work\scene" becomes "\work\scene"; text without a backslash is kept whole.
  return current.GetText().substr(current.Find('\\').value_or(0));
}

}  // namespace

RememberedFolders& ScriptFolders() {
  static RememberedFolders folders;
  return folders;
}

std::optional<FilePath> SplitQuotedPath(std::string_view line) {
  const size_t quote = line.find('"');
  if (quote == std::string_view::npos) return std::nullopt;
  line.remove_prefix(quote + 1);
  // A missing closing quote is tolerated: the path then ends at the line break or at the end of
  // the text.
  return FilePath::From(line.substr(0, line.find_first_of("\"\r\n")));
}

std::optional<FilePath> ParseFileReference(std::string_view arguments, int version,
                                           FileReferenceKind kind) {
  std::optional<FilePath> path;
  if (version > kLastVersionWithPlainNames) {
    path = SplitQuotedPath(arguments);
    // An object file name that begins with a space is read again as a plain name in the remembered
    // folder.
    if (path && kind == FileReferenceKind::ObjectFile && path->name.View().starts_with(' ')) {
      path = ParsePlainName(arguments, kind);
    }
  } else {
    // A group in an old script gives an empty path instead of nothing, so callers still receive a
    // value, with only the extension filled in.
    path = kind == FileReferenceKind::Group ? FilePath() : ParsePlainName(arguments, kind);
  }
  if (path) {
    path->drive = 0;
    path->extension = kExtensions[static_cast<size_t>(kind)];
  }
  return path;
}

char CurrentDrive() {
  const std::string folder = GetCurrentFolder().value_or("");
  // The colon has to be the second character: "c:\work" gives 'C', and a network folder gives 0.
  return FindFirstOf(folder, ":") == 1 ? ToUpper(folder).front() : '\0';
}

std::optional<FilePath> FindFileInFolders(FilePath path, FileReferenceKind kind) {
  RememberedFolders& remembered = ScriptFolders();
  // The folders are copied first because the loop overwrites the path's own directory. Their order
  // decides which file wins when several folders have one of that name.
  const std::string folders[] = {std::string(path.directory),
                                 "",
                                 remembered[FileReferenceKind::Model],
                                 "PICTURES\\",
                                 "batch\\",
                                 remembered[FileReferenceKind::ObjectFile],
                                 remembered[FileReferenceKind::Group]};
  for (const std::string& folder : folders) {
    path.directory = folder;
    if (!path.Exists()) continue;
    remembered[kind] = folder;
    // The empty entry stands for the current folder. It is remembered as empty, so it follows
    // later changes of folder, while the returned path spells the folder out.
    if (folder.empty()) path.directory = CurrentFolderWithoutDrive();
    return path;
  }
  return std::nullopt;
}

}  // namespace loomcast
