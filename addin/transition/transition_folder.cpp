/*
 * Finds transitions by name or by going through the folder, and hands each to a `TransitionFile`
 * for reading. Opening by name goes through `PathOf`, which is where names are checked. The three
 * lists share `ForEachTransition`, which filters the files and opens them, and differ in what
 * their visitors collect.
 */
#include "addin/transition/transition_folder.h"

#include <algorithm>

#include "engine/core/path.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

// `file` must be open already: its header is copied, and its records are then read for the assets.
TransitionStyleInfo DescribeStyle(std::string_view fileName, TransitionFile& file) {
  TransitionStyleInfo style{std::string(fileName), file.Header()};
  file.ReadStyleAssets(style);
  return style;
}

}  // namespace

std::optional<std::string> TransitionFolder::PathOf(std::string_view fileName) const {
  if (!path_ || FindFirstOf(fileName, "\\/:") != std::string_view::npos) return std::nullopt;
  return *path_ + std::string(fileName);
}

std::string TransitionFolder::ResolvePreviewTwin(std::string_view path) const {
  // Pictures from other folders are left alone, even if a file with an "S" in front lies beside
  // them.
  if (path_ && EqualsIgnoringCase(FolderOf(path), *path_)) {
    // "Rock.jpg" looks for "SRock.jpg".
    const std::optional<std::string> twin = PathOf('S' + std::string(FileNameOf(path)));
    if (twin && FileExists(*twin)) return *twin;
  }
  return std::string(path);
}

bool TransitionFolder::Open(std::string_view fileName, TransitionFile& file) const {
  const std::optional<std::string> path = PathOf(fileName);
  // A refused name is not opened at all, and `file` stays as it was.
  return path && file.Open(*path);
}

std::optional<TransitionStyleInfo> TransitionFolder::ReadStyle(std::string_view fileName) const {
  TransitionFile file;
  if (!Open(fileName, file)) return std::nullopt;
  return DescribeStyle(fileName, file);
}

void TransitionFolder::ForEachTransition(auto visit) const {
  if (!path_) return;
  for (const std::string& fileName : ListFiles(*path_)) {
    if (!EqualsIgnoringCase(ExtensionOf(fileName), kTransitionExtension)) continue;
    // A longer name would be cut in the tag and could not be found again.
    if (fileName.size() > TransitionTag::kMaxFileNameLength) continue;
    // New for each round, so nothing carries over from the file before. A visitor must copy what
    // it wants to keep, as the file closes when the round ends.
    TransitionFile file;
    if (Open(fileName, file)) visit(fileName, file);
  }
}

std::vector<std::string> TransitionFolder::ListVolumes() const {
  std::vector<std::string> volumes;
  ForEachTransition([&](const std::string&, const TransitionFile& file) {
    const auto isItsVolume = [&](const std::string& volume) { return file.IsVolumeMember(volume); };
    // The first file's spelling of a volume is the one listed.
    if (std::ranges::none_of(volumes, isItsVolume)) volumes.emplace_back(file.Header().volumeName);
  });
  return volumes;
}

std::vector<TransitionStyleInfo> TransitionFolder::ListStyles(std::string_view volume) const {
  std::vector<TransitionStyleInfo> styles;
  ForEachTransition([&](const std::string& fileName, TransitionFile& file) {
    // An exact comparison, case included, unlike that of `IsVolumeMember`.
    if (file.Header().volumeName == volume) styles.push_back(DescribeStyle(fileName, file));
  });
  return styles;
}

std::vector<std::string> TransitionFolder::ListVolumeMembers(std::string_view volume) const {
  std::vector<std::string> fileNames;
  ForEachTransition([&](const std::string& fileName, const TransitionFile& file) {
    if (file.IsVolumeMember(volume)) fileNames.push_back(fileName);
  });
  return fileNames;
}

}  // namespace loomcast
