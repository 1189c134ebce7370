// A media source that plays numbered picture files: clip001.tga, clip002.tga and so on.
#pragma once

#include <string_view>

#include "engine/core/file_path.h"
#include "engine/script/media/media_source.h"

namespace loomcast {

class ImageSequenceSource final : public MediaSource {
 public:
  ImageSequenceSource() = default;
  /// Is timed to play the files from this one up to the first gap.
  explicit ImageSequenceSource(std::string_view firstFile);

  MediaKind Kind() const override { return MediaKind::ImageSequence; }
  /// Also binds `target` to the picture's file.
  bool FetchFrame(int number, Bitmap& target) override;
  bool ReadKeyword(const ScriptLine& line) override;

 private:
  std::string FormatKeywords() const override;
  FilePath FileOf(int number) const;

  FilePath firstFile_;
  int fileStep_ = 1;
};

}  // namespace loomcast
