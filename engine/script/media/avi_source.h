// A media source that plays an AVI clip. The clip stays open from its first picture on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/image/format/avi.h"
#include "engine/script/media/media_source.h"

namespace loomcast {

class AviSource final : public MediaSource {
 public:
  AviSource() = default;
  /// Is timed to play the whole clip, if that can be read.
  explicit AviSource(std::string_view fileName);

  MediaKind Kind() const override { return MediaKind::Avi; }
  std::optional<MediaFormat> GetSize() override;
  /// All zero until the clip has been looked at.
  std::optional<MediaInfo> GetInfo() const override;
  /// A number outside the clip gives its nearest picture.
  bool FetchFrame(int number, Bitmap& target) override;
  bool ReadKeyword(const ScriptLine& line) override;

 private:
  std::string FormatKeywords() const override;
  bool Probe();

  std::string fileName_;
  AviInfo info_;
  std::unique_ptr<AviFileDescriptor> clip_;
};

}  // namespace loomcast
