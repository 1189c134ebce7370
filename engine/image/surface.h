// The root interface of every picture: bitmaps, image files, filter stages and render outputs.
//
// Pictures travel row by row. A producer calls `BeginWrite`, may announce the area and palette,
// hands over rows in a format of its choice, and closes with `EndWrite` or `AbortWrite`. A consumer
// reads rows in the format it asks for. Row 0 is the top row. A surface overrides what it has a use
// for; every other operation does nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/flags.h"
#include "engine/core/pixel_rect.h"
#include "engine/image/image_status.h"
#include "engine/image/pixel.h"
#include "engine/image/pixel_format.h"
#include "engine/image/segment_clip.h"

namespace loomcast {

/// How the rows of a transfer, or of an image file, are ordered.
enum class TransferFlag : uint32_t {
  /// Only descriptive: rows come first row first unless `BottomUp` or `Interlaced` is set.
  TopDown = 0x1,
  BottomUp = 0x2,
  /// Image files: the rows cannot be rewritten where they lie.
  NoRewrite = 0x8,
  /// Image files: the rows are stored in the order that `NextRowIndex` reports.
  Interlaced = 0x80,
  /// Image files: the file writes a whole surface itself, through `ExportSurface`.
  WholeSurface = 0x100,
};
using TransferMode = Flags<TransferFlag>;

/// How a picture is to be written to its file.
enum class SaveFlag : uint32_t {
  Compress = 0x1,
  /// Says of the pixels that their colours are multiplied by alpha. Only TGA files record it.
  PremultipliedAlpha = 0x2,
};
using SaveFlags = Flags<SaveFlag>;

struct PixelSize {
  int width = 0;
  int height = 0;

  constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
  constexpr PixelRect ToRect() const { return {0, 0, width, height}; }

  friend constexpr bool operator==(PixelSize, PixelSize) = default;
};

class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  virtual PixelSize GetSize() const = 0;
  virtual PixelFormat GetPixelFormat() const { return PixelCode::Argb32; }

  void SetBounds(const PixelRect& bounds) { bounds_ = bounds; }
  const PixelRect& Bounds() const { return bounds_; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }

  // Writing in sequence.

  virtual void BeginWrite(TransferMode /*mode*/, const PixelRect& /*rect*/) {}
  virtual ImageStatus SetImageRect(const PixelRect& /*rect*/) { return ImageStatus::Done; }
  virtual ImageStatus SetImagePalette(const SharedPalette& /*palette*/) {
    return ImageStatus::Done;
  }
  virtual ImageStatus WriteNextRow(RowView /*pixels*/, const PixelFormat& /*format*/) {
    return ImageStatus::NotSupported;
  }
  virtual ImageStatus EndWrite() { return ImageStatus::Done; }
  /// Sent in place of `EndWrite` when the engine stop flag ended the transfer.
  virtual void AbortWrite() {}

  // Random access. Rectangles are exactly one row high.

  virtual void WriteRow(int /*row*/, RowView /*pixels*/, const PixelFormat& /*format*/) {}
  virtual void WriteRect(const PixelRect& /*rect*/, RowView /*pixels*/,
                         const PixelFormat& /*format*/) {}

  virtual void BeginRead(TransferMode /*mode*/) {}
  /// The pixels in the wanted format, or an empty row when they cannot be had. They lie in `buffer`
  /// or, when nothing needed converting, in the surface, and stay valid until its next operation.
  virtual RowView ReadRow(RowBuffer /*buffer*/, int /*row*/, const PixelFormat& /*wanted*/) {
    return {};
  }
  virtual RowView ReadRect(RowBuffer /*buffer*/, const PixelRect& /*rect*/,
                           const PixelFormat& /*wanted*/) {
    return {};
  }

  // Drawing.

  /// Unlike everything else, the rectangle counts y upwards from the last row, so its `top` is
  /// greater than its `bottom`.
  virtual void FillRect(const PixelRect& /*rect*/, Pixel /*colour*/) {}
  virtual void Clear(Pixel colour) { FillRect(GetSize().ToRect(), colour); }
  virtual void SetDrawColour(Colour16 /*colour*/) {}
  virtual void MoveTo(int /*x*/, int /*y*/) {}
  virtual void LineTo(int /*x*/, int /*y*/) {}
  /// The pixels of the line from `from` to `to` that lie in `clip`, rows top-down: those that the
  /// whole line has there, wherever it is cut. The pen ends at `to`.
  virtual void DrawLineWithin(PixelPoint from, PixelPoint to, const PixelRect& clip) {
    // A surface that traces no lines of its own draws the part that the clip leaves.
    if (const std::optional<PixelSegment> visible = ClipSegment(from, to, clip)) {
      MoveTo(visible->from.x, visible->from.y);
      LineTo(visible->to.x, visible->to.y);
    }
    MoveTo(to.x, to.y);
  }
  /// Leaves the pixel's alpha as it is.
  virtual void SetPixel(int /*x*/, int /*y*/, Colour16 /*colour*/) {}

  // What the renderer tells its outputs.

  /// Bracket one rendered frame.
  virtual ImageStatus BeginRender(int /*renderType*/) { return ImageStatus::Done; }
  virtual ImageStatus EndRender() { return ImageStatus::Done; }
  /// Bracket a change of what a scene object shows.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
  /// Reports a finished span, with its pixels, or an object's extent.
  virtual void NotifyRect(const PixelRect& /*rect*/, RowView /*pixels*/) {}
  /// Hands a highlight to the lens-flare collector.
  virtual void AddFlarePoint(int /*owner*/, int /*light*/, int /*x*/, int /*row*/) {}

 private:
  PixelRect bounds_{};
};

}  // namespace loomcast
