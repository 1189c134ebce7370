/*
 * Plays a series of picture files whose names are worked out from the first one. FileOf turns a
 * picture number into a path, which the constructor uses to count the files and FetchFrame to load
 * one.
 */
#include "engine/script/media/image_sequence_source.h"

#include <utility>

#include "engine/core/numeric.h"
#include "engine/image/image_file.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/text/file_reference.h"
#include "engine/script/text/sequence_name.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {
namespace {

/// Numbers keep five digits, so after this many the names repeat.
constexpr int kMaxFiles = 100000;

}  // namespace

ImageSequenceSource::ImageSequenceSource(std::string_view firstFile)
    : firstFile_(FilePath::From(firstFile)) {
  // If the first file is missing the count is 0, and SpreadPictures then leaves the periods as
  // they were.
  int count = 0;
  while (count < kMaxFiles && FileOf(count).Exists()) ++count;
  Timing().SpreadPictures(count);
}

bool ImageSequenceSource::FetchFrame(int number, Bitmap& target) {
  const FilePath path = FileOf(number);
  // A gap in the series is no failure: the target keeps the picture that it has.
  if (firstFile_.name.IsEmpty() || !path.Exists()) return true;

  const std::string name = path.Format();
  std::unique_ptr<ImageFile> file = CreateImageFile(ProbeImageFile(name), name);
  if (!file) return true;
  target.SetSourceFile(std::move(file));
  return target.LoadFromSourceFile() == ImageStatus::Done;
}

bool ImageSequenceSource::ReadKeyword(const ScriptLine& line) {
  if (line.Is("FILESTEP")) {
    const std::optional<float> step = ReadNumber(line.arguments);
    if (step) fileStep_ = Truncate(*step);
    return step.has_value();
  }
  if (line.Is("FILENAME") || line.Is("FILELOCATION")) {
    std::optional<FilePath> path = SplitQuotedPath(line.arguments);
    // A path that neither exists nor is supplied by the host is dropped, and the former first file
    // stays.
    if (path && (path->Exists() || AskHostForFile(*path, kMediaFileKind))) firstFile_ = *path;
  }
  return true;
}

std::string ImageSequenceSource::FormatKeywords() const {
  return "\t\tFilename \"" + firstFile_.Format() + "\"\n\t\tFileStep " + FormatInteger(fileStep_) +
         "\n";
}

FilePath ImageSequenceSource::FileOf(int number) const {
  const SequenceName first = SplitTrailingNumber(firstFile_.name);
  FilePath path = firstFile_;
  // From clip008 with a step of 2, picture 3 has the number 8 + 3 * 2 = 14 and is named clip014.
  // The product is taken in 64 bits, so it is clamped and does not overflow.
  path.name = FormatSequenceName(
      first.base, Saturate<int>(first.number + int64_t{number} * fileStep_), first.width);
  return path;
}

}  // namespace loomcast
