/*
 * Plays an AVI clip, whose file name comes from the constructor or from a script line. Probing
 * fills `info_` with the clip's facts, and the first fetch opens the clip itself.
 */
#include "engine/script/media/avi_source.h"

#include "engine/core/file_path.h"
#include "engine/scene_file/scene_file.h"

namespace loomcast {
namespace {

/// The quotes are optional.
std::string_view Unquoted(std::string_view text) {
  const size_t first = text.find('"');
  if (first == std::string_view::npos) return Trim(text);
  const size_t last = text.rfind('"');
  // With one quote the rest of the text counts, trimmed; with two, exactly what is between the
  // first and the last.
  return last == first ? Trim(text.substr(first + 1)) : text.substr(first + 1, last - first - 1);
}

}  // namespace

AviSource::AviSource(std::string_view fileName) : fileName_(fileName) {
  if (Probe()) Timing().SpreadPictures(info_.frameCount);
}

std::optional<MediaFormat> AviSource::GetSize() {
  // An empty size means that no probe has succeeded yet, so each call tries again until one does.
  if (info_.size.IsEmpty() && !Probe()) return std::nullopt;
  return MediaFormat{info_.size, info_.format};
}

std::optional<MediaInfo> AviSource::GetInfo() const {
  return MediaInfo{info_.size, info_.frameCount, info_.framesPerSecond};
}

bool AviSource::FetchFrame(int number, Bitmap& target) {
  if (fileName_.empty()) return true;
  if (!clip_) clip_ = OpenAviFile(fileName_);
  return clip_ && ReadAviFrame(*clip_, number, target);
}

bool AviSource::ReadKeyword(const ScriptLine& line) {
  if (!line.Is("AVIFILE")) return true;
  fileName_ = Unquoted(line.arguments);
  if (FilePath path = FilePath::From(fileName_); !path.Exists()) {
    // Without a file the name becomes empty, which FetchFrame treats as having no picture to give,
    // not as a failure.
    fileName_ = AskHostForFile(path, kMediaFileKind) ? path.Format() : std::string();
  }
  // All of this belongs to the former file. A kept size would stop GetSize from probing the new
  // one, and a kept picture number could stop ShowTime from fetching.
  info_ = {};
  clip_.reset();
  ClearCache();
  return true;
}

std::string AviSource::FormatKeywords() const { return "\t\tAviFile \"" + fileName_ + "\"\n"; }

bool AviSource::Probe() {
  const std::optional<AviInfo> info = ProbeAviFile(fileName_);
  if (info) info_ = *info;
  return info.has_value();
}

}  // namespace loomcast
