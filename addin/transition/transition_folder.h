// The player's Transitions folder: which volumes and styles it holds, and where their files are.
//
// Nothing is cached; every call looks at the folder as it is. Damaged files are passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addin/transition/transition_file.h"

namespace loomcast {

class TransitionFolder {
 public:
  /// `path` ends in a backslash. A folder whose path is unknown is empty.
  explicit TransitionFolder(std::optional<std::string> path) : path_(std::move(path)) {}

  /// The path of a file in the folder, which need not exist. Names come from slide tags, so one
  /// that could lead elsewhere, with a separator or a drive, is refused.
  [[nodiscard]] std::optional<std::string> PathOf(std::string_view fileName) const;

  /// The picture to preview in place of `path`: a picture of this folder may have a small twin,
  /// named with an "S" in front. Without one, `path` itself.
  [[nodiscard]] std::string ResolvePreviewTwin(std::string_view path) const;

  /// Opens the folder's transition of that name.
  [[nodiscard]] bool Open(std::string_view fileName, TransitionFile& file) const;
  /// Nothing when there is no such transition.
  [[nodiscard]] std::optional<TransitionStyleInfo> ReadStyle(std::string_view fileName) const;

  // These three are in the order of the file names, and leave out a file whose name is too long
  // for a tag.

  /// Names that differ only in case are listed once.
  [[nodiscard]] std::vector<std::string> ListVolumes() const;
  /// The styles whose volume has exactly this name.
  [[nodiscard]] std::vector<TransitionStyleInfo> ListStyles(std::string_view volume) const;
  /// The names of the files whose volume has this name, without regard to case.
  [[nodiscard]] std::vector<std::string> ListVolumeMembers(std::string_view volume) const;

 private:
  void ForEachTransition(auto visit) const;

  std::optional<std::string> path_;
};

}  // namespace loomcast
