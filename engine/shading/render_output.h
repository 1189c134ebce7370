// The output stream of a render to a file or a picture: the finished rows go to a host's sink,
// which opens, takes the rows, is finished (or aborted when the frame was stopped) and is closed,
// always in that order.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/pixel_rect.h"
#include "engine/image/pixel.h"

namespace loomcast {

/// Where a render's rows go. The engine's host provides one when it renders to a file.
class RenderOutputSink {
 public:
  virtual ~RenderOutputSink() = default;
  /// The output's size, and the window of the target that it is fitted to (top-down, right and
  /// bottom exclusive). False when the sink cannot be opened.
  [[nodiscard]] virtual bool Open(int32_t width, int32_t height, const PixelRect& outputWindow,
                                  const PixelRect& targetWindow) = 0;
  /// Row `row` of the output, counted from the top, as 32-bit B, G, R, A pixels.
  virtual void WriteRow(RowView pixels, int32_t row) = 0;
  virtual void Finish() = 0;
  virtual void Abort() = 0;
  virtual void Close() = 0;
};

/// A part of the output that alone is rendered, with the size it belongs to, so that it lands on
/// its part of the target.
struct OutputRegion {
  PixelRect rendered;  ///< Right and bottom exclusive.
};

/// The order in which a frame hands its rows to the stream, which decides the row that ends it.
enum class RowDelivery {
  TopDown,
  BottomUp,  ///< The scan-line frame's: its line 0 is the output's last row.
};

class RenderOutputStream {
 public:
  /// Fits the output into the target: letterboxed when the target is narrower or lower than the
  /// output, else cropped. False, with the stream closed, when the sink will not open.
  [[nodiscard]] bool Begin(RenderOutputSink& sink, int32_t width, int32_t height,
                           double outputAspect, int32_t targetWidth, int32_t targetHeight,
                           double targetAspect, std::optional<OutputRegion> region = {},
                           RowDelivery order = RowDelivery::TopDown);

  /// Hands the row on when it lies in the output. The last row that the frame hands on, a row of
  /// -1 or a stop request ends the stream: finished, or aborted on a stop, then closed. False once
  /// it is closed.
  bool WriteRow(RowView pixels, int32_t row);

  bool IsClosed() const { return !sink_; }
  const PixelRect& OutputWindow() const { return output_; }
  const PixelRect& TargetWindow() const { return target_; }

 private:
  RenderOutputSink* sink_ = nullptr;
  PixelRect output_;
  PixelRect target_;
  int32_t lastRow_ = 0;
};

}  // namespace loomcast
