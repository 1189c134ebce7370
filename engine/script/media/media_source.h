// What feeds one picture of the scene with pictures that change over time.
//
// Playback never drives a source: a host that wants the pictures to follow the script calls
// `ShowTime` itself, or writes straight into the bound picture.
#pragma once

#include <optional>
#include <string>

#include "engine/core/byte_stream.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/script/media/media_timing.h"
#include "engine/script/text/script_lines.h"

namespace loomcast {

enum class MediaKind { ImageSequence = 1, Avi = 3, Remote = 5 };

struct MediaFormat {
  PixelSize size;
  PixelFormat pixels;
};

struct MediaInfo {
  PixelSize size;
  int frameCount = 0;
  int framesPerSecond = 0;
};

class MediaSource {
 public:
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;
  virtual ~MediaSource() = default;

  virtual MediaKind Kind() const = 0;

  ImageHandle Image() const { return image_; }
  void Bind(ImageHandle image) { image_ = image; }
  /// Null when the bound picture is gone.
  Bitmap* BoundBitmap() const;

  // Timing.

  MediaTiming& Timing() { return timing_; }
  const MediaTiming& Timing() const { return timing_; }
  void PrepareTiming() { timing_ = MediaTiming::ForScene(); }

  /// Only an active source is retimed along with the scene.
  bool IsActive() const { return isActive_; }
  void SetActive(bool isActive) { isActive_ = isActive; }

  /// Stretches the source to end at `end`. The next `RescaleTiming` then counts double.
  void SeekTo(Rational end);
  void RescaleTiming(Rational ratio);

  // Pictures.

  /// Nothing for a source that does not know before it has fetched a picture.
  virtual std::optional<MediaFormat> GetSize() { return std::nullopt; }
  virtual std::optional<MediaInfo> GetInfo() const { return std::nullopt; }

  /// Puts a picture, counted from 0, into `target`. A source that has no picture to give leaves
  /// the target alone, which is no failure.
  [[nodiscard]] virtual bool FetchFrame(int number, Bitmap& target) = 0;

  /// Fetches the picture of that moment into the bound picture, unless it is there already.
  /// Outside the active range the picture stays.
  [[nodiscard]] bool ShowTime(Rational time);
  /// Has the next `ShowTime` fetch its picture anew.
  void ClearCache() { shownPicture_.reset(); }

  /// Which rows the source delivers, if it is interlaced.
  DibField Field() const { return field_; }
  void SetField(DibField field) { field_ = field; }

  /// Rebuilds each row of the other field from the two beside it. False for a source that is not
  /// interlaced.
  bool InterpolateField(Bitmap& picture) const;

  // The IMAGE block of a script.

  /// Offers the source a line that says nothing about timing. False when it is of no use.
  virtual bool ReadKeyword(const ScriptLine& line) = 0;
  /// Writes the lines between IMAGE and ENDIMAGE.
  [[nodiscard]] bool Write(ByteStream& stream) const;

 protected:
  /// What `AskHostForFile` is told that a missing file is for.
  static constexpr int kMediaFileKind = 1;

  MediaSource() { PrepareTiming(); }

  /// The lines that `ReadKeyword` reads.
  virtual std::string FormatKeywords() const = 0;

 private:
  ImageHandle image_;
  MediaTiming timing_;
  bool isActive_ = true;
  bool wasSought_ = false;
  DibField field_ = DibField::WholeFrame;
  std::optional<int> shownPicture_;
};

}  // namespace loomcast
