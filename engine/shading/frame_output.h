// Finished lines leave the renderer here, and each line starts here from its background: the
// colour, or the picture row that the frame control laid into the target before the frame. Also
// the 1-2-1 blur of a finished frame.
//
// Line x is pixel x of the target; line y is its row (height - 1 - y), since rows run top-down and
// lines bottom-up. A picture pass takes the place of the target for the frames that render into a
// picture.
#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/image/surface.h"
#include "engine/scene/settings/background.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

enum class LineFill : uint16_t {
  /// The background is the picture in the target: read the line back from it.
  PictureRow = 0x2000,
  /// 2x2 supersampling: the line is in doubled units, and each target pixel fills two.
  Doubled = 0x8000,
};
using LineFillMode = Flags<LineFill>;

/// The line pixel of a background colour: the high bytes of its channels, clear (0xFF, inverted).
constexpr uint32_t BackgroundLinePixel(const BackgroundColour& colour) {
  return PackLinePixel(static_cast<uint8_t>(colour.red >> 8),
                       static_cast<uint8_t>(colour.green >> 8),
                       static_cast<uint8_t>(colour.blue >> 8), 0xFF);
}

/// `ColourLine` and `BackgroundLine` over first..last get the background colour (black when the
/// background is hidden or black), and `DepthLine` empty.
void FillLineBackgroundColour(ScanlineFrame& frame, int32_t first, int32_t last);

/// The same, then for a picture background the target's row of `line` over first..last, with its
/// alpha inverted. In a picture pass the pass fills the line.
void FillLineBackground(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                        LineFillMode mode);

/// Turns the alpha of first..last back (unless the frame keeps it) and writes the pixels to the
/// target's outputs, or hands them to the picture pass. Pixels outside the target are left out.
/// False when the picture pass failed.
bool WriteLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line);

/// The two halves of `WriteLine`, for lines that are filtered on their way out: the alpha of
/// first..last turned back, and the line's pixels, as they are, written as line `line`.
void FinishLinePixels(ScanlineFrame& frame, int32_t first, int32_t last);
bool WriteFinishedLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line);

/// Blurs the pixels of `rect` (top-down rows) with 1-2-1 across and down, repeating the border
/// pixels. False when an abort request stopped it, or memory was short; the rows before are
/// blurred. The stop flag stays raised.
bool BlurFrame(Surface& target, const PixelRect& rect);

}  // namespace loomcast
