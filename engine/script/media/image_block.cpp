/*
 * Turns the lines of a block into a media source with its timing. Timing lines are gathered in a
 * local struct, because they may come before the line that shows which kind of source to create.
 * Once the block has ended, the gathered timing is put into the source, and ReadImageBlock binds
 * the source to its picture.
 */
#include "engine/script/media/image_block.h"

#include <utility>

#include "engine/scene/engine_options.h"
#include "engine/scene_file/picture_table.h"
#include "engine/script/media/avi_source.h"
#include "engine/script/media/image_sequence_source.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/media/remote_image_source.h"
#include "engine/script/media/time_value.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {
namespace {

constexpr int kFirstVersionWithSamplePeriods = 7;

/// What the lines of a block say about timing. Whatever they leave out stays zero.
struct MediaBlockSettings {
  MediaTiming timing;
  // These count only when both are given, and then they win over an ACTIVE line, wherever that
  // stands in the block.
  std::optional<Rational> start, end;
  bool hasSamplePeriod = false;
};

void SkipBlock(ScriptLines& lines) {
  lines.SkipTo({"ENDIMAGE", "ENDBUFF"}, ScriptLines::kShortLine);
}

/// When the frame begins that comes `framesLater` after the one in `text`.
std::optional<Rational> ReadFrameTime(std::string_view text, int framesLater) {
  const std::optional<float> number = ReadNumber(text);
  if (!number) return std::nullopt;
  // The sum is made in 64 bits and then clamped, so a huge frame number cannot overflow.
  return FrameNumberToSeconds({Saturate<int>(int64_t{Truncate(*number)} + framesLater)});
}

/// False for a line of another kind. A value that cannot be read leaves its setting as it was.
bool ReadTimingLine(ScriptLine line, MediaBlockSettings& settings) {
  MediaTiming& timing = settings.timing;
  const auto read = [&line](Rational& period) {
    period = ParseTimeValue(line.arguments).value_or(period);
  };
  if (line.Is("ACTIVE")) {
    timing.active = ParseActiveInterval(line.arguments).value_or(timing.active);
  } else if (line.Is("NORMALSENSE")) {
    timing.sense = PlaySense::Normal;
  } else if (line.Is("REVERSESENSE")) {
    timing.sense = PlaySense::Reverse;
  } else if (line.Is("LINEAR")) {
    timing.mode = PlayMode::Linear;
    // PictureNumberAt ignores the loop period in linear mode.
    timing.loopPeriod = {1};
  } else if (line.Is("LOOPED") || line.Is("BACKANDFORTH")) {
    timing.mode = line.Is("LOOPED") ? PlayMode::Looped : PlayMode::BackAndForth;
    read(timing.loopPeriod);
  } else if (line.Is("SOURCEPERIOD")) {
    read(timing.sourcePeriod);
  } else if (line.Is("SAMPLEPERIOD")) {
    read(timing.samplePeriod);
    // Set even when the value cannot be read: it is the presence of the line that keeps
    // ApplyBlockSettings from putting in its own period.
    settings.hasSamplePeriod = true;
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<MediaSource> CreateSourceForKeyword(const ScriptLine& line) {
  if (line.Is("FILESTEP") || line.Is("FILENAME") || line.Is("FILELOCATION")) {
    return std::make_unique<ImageSequenceSource>();
  }
  if (line.Is("DVISION") || line.Is("REMOTE")) return std::make_unique<RemoteImageSource>();
  if (line.Is("AVIFILE")) return std::make_unique<AviSource>();
  return nullptr;
}

void ApplyBlockSettings(const MediaBlockSettings& settings, int version, MediaSource& source) {
  MediaTiming& timing = source.Timing();
  // This replaces the whole timing that the source got from the scene when it was constructed, so
  // it has to come before the adjustments below.
  timing = settings.timing;
  if (settings.start && settings.end) {
    timing.active = MakeActiveInterval(*settings.start, *settings.end);
  }
  // In a script of version 6, a picture sequence without a SAMPLEPERIOD line is sampled once per
  // frame. From version 7 on its sample period stays zero, and PictureNumberAt then does not round
  // the time to samples.
  if (version < kFirstVersionWithSamplePeriods && !settings.hasSamplePeriod &&
      source.Kind() == MediaKind::ImageSequence) {
    timing.samplePeriod = *FrameCountToTime({1});
  }
}

}  // namespace

bool ReadImageBlock(ScriptLines& lines, int pictureNumber, int version) {
  const ImageHandle image = GetTableImageHandle(pictureNumber);
  if (!image) {
    // The block must be read past even so, or the caller would meet its lines next.
    SkipBlock(lines);
    return !lines.WasAborted();
  }
  MediaSource* source = MediaSources().Append(ReadMediaSourceBlock(lines, version));
  if (source) source->Bind(image);
  return source != nullptr;
}

std::unique_ptr<MediaSource> ReadMediaSourceBlock(ScriptLines& lines, int version) {
  if (!Options().capabilities.Has(Capability::MediaSources)) {
    SkipBlock(lines);
    return nullptr;
  }

  std::unique_ptr<MediaSource> source;
  MediaBlockSettings settings;
  while (const auto line = lines.Next(ScriptLines::kShortLine)) {
    if (line->Is("ENDIMAGE") || line->Is("ENDBUFF")) break;
    if (line->Is("STARTFRAME") || line->Is("FIRSTFRAME")) {
      settings.start = ReadFrameTime(line->arguments, 0);
      if (!settings.start) return nullptr;
    } else if (line->Is("STOPFRAME") || line->Is("LASTFRAME")) {
      // The last frame is itself shown, so the range ends where the following one begins:
      // STARTFRAME 10 and STOPFRAME 19 run from the start of frame 10 to the start of frame 20,
      // which is ten frames.
      settings.end = ReadFrameTime(line->arguments, 1);
      if (!settings.end) return nullptr;
    } else if (!ReadTimingLine(*line, settings)) {
      // The first line that names a kind settles it, and the same line then goes to the new
      // source, as it also holds the file name or step. Later lines go to that source whatever
      // kind they would name.
      if (!source) source = CreateSourceForKeyword(*line);
      if (source) source->ReadKeyword(*line);
    }
  }
  if (!source || lines.WasAborted()) return nullptr;
  ApplyBlockSettings(settings, version, *source);
  return source;
}

}  // namespace loomcast
