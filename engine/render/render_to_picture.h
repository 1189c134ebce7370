// Rendering a frame into a picture file instead of the views: the file is written row by row, over
// a plain background, the background picture, or the rows of an existing TGA file.
//
// While the frame runs, each line first takes its background from here and then comes back here
// finished, to be written to the file. Lines arrive from the bottom of the frame up (line 0 is the
// bottom line); the file's rows run top-down, so line y is row (height - 1 - y).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/vector.h"
#include "engine/image/image_file.h"
#include "engine/image/image_handle.h"
#include "engine/image/pixel.h"
#include "engine/image/pixel_format.h"
#include "engine/image/segment_clip.h"
#include "engine/image/surface.h"
#include "engine/scene/camera/view_state.h"
#include "engine/shading/render_output.h"

namespace loomcast {

struct View;

enum class OutputBackground : int16_t {
  Plain = 1,    ///< The background colour.
  Picture = 2,  ///< The background picture, scaled to the output.
  File = 3,     ///< The rows of an existing TGA file of the output's size.
};

struct OutputDescriptor {
  std::string outputFile;
  std::string backgroundFile;  ///< For `OutputBackground::File`.
  /// Of the frame, and of the file unless a region is given.
  int width = 0;
  int height = 0;
  /// Only this part of the frame (pixels, y down, right and bottom exclusive) is rendered, and the
  /// file holds it alone, at its size: its pixels are those that the whole frame has there, over
  /// the part of the background that lies under them.
  std::optional<PixelRect> region;
  OutputBackground background = OutputBackground::Plain;
  /// The pixels of the output file: `Argb32`, `Rgb32` (or `Rgb24`) for 24 bits, or `Indexed8`,
  /// whose palette is chosen for the frame's colours. The frame renders in 32 bits either way.
  PixelCode format = PixelCode::Argb32;
  ImageFileTypeCode fileType = ImageFileTypeCode::Tga;
  uint8_t fileFlags = 0;
};

/// Asks the descriptor's series for its next file, for the pass that renders `picture`. The
/// series has no further files here, so there is nothing to do: it always agrees, and the pass
/// goes on with the file that it has.
[[nodiscard]] bool NextOutputFile(const OutputDescriptor& descriptor, ImageHandle picture);

/// What a host asks of its render into a picture. `ResetOutputDescriptor` puts the host's output
/// record back to these.
struct OutputSettings {
  /// None: the output is the frame of the current render target, in 32 bits, over the plain
  /// background.
  std::optional<OutputBackground> kind;
  int width = 0;
  int height = 0;
  std::optional<PixelRect> region;  ///< As in `OutputDescriptor`.
  PixelCode format = PixelCode::Argb32;
  ImageFileTypeCode fileType = ImageFileTypeCode::Tga;
  uint8_t fileFlags = 0;
  std::string folder;  ///< Ends with a backslash; empty for the current folder.
  std::string name;    ///< With its extension.
};

/// What the host of a render into a picture asks of it, and tells the reflection passes that run
/// for it.
struct PictureOutputHost {
  OutputSettings settings;
  /// The host's output, as its next render into a picture takes it. The host names the file that
  /// it renders over here; a reset keeps that name.
  OutputDescriptor output;

  /// With the scene flag `OutputSizedPasses`, mirrors and rendered environments go through
  /// `environment`, over that output's background, instead of being outputs of the view target
  /// over black: into its output file, or into their own pictures when the host names no file.
  bool passesToPicture = false;
  OutputDescriptor environment;
  /// The picture that the host's output renders into, while it does; null for none. The passes
  /// for it judge what is seen, and a mirror lays its background, at this picture's size.
  const Surface* outputPicture = nullptr;
  double outputPixelAspect = 1;  ///< Of `outputPicture`.
  /// Where the rows of a render into a picture also go, as they are written: a host that shows
  /// them on the render target as they come. Null for none.
  RenderOutputSink* outputStream = nullptr;
};
PictureOutputHost& GetPictureOutputHost();

/// Puts the host's output record back to its settings: their kind, size, depth, file and name, or
/// without a kind the current render target's size in 32 bits. A region render or one of the
/// selected objects only leaves the record as it is.
void ResetOutputDescriptor();

/// Whether the reflection passes render through the host's environment descriptor.
bool PassesRenderThroughDescriptor();

/// While it lives, the view is the host's output picture: the view's pixel aspect is the output's
/// and the viewport is the picture's size. Nothing changes unless the passes render through the
/// host's descriptor for an output picture.
class OutputSizedView {
 public:
  OutputSizedView();
  ~OutputSizedView();
  OutputSizedView(const OutputSizedView&) = delete;
  OutputSizedView& operator=(const OutputSizedView&) = delete;

 private:
  struct Saved {
    Viewport viewport;
    double pixelAspect = 1;
  };
  std::optional<Saved> saved_;
};

/// The rows of a live background picture during a render into a picture. The live source computes
/// its current frame's rows; under 2x2 supersampling each output row is asked for twice, so one row
/// is kept. The render sets it up before its frame and clears it after, on every exit.
struct BackgroundRowCache {
  bool live = false;          ///< The background is a live source that gives rows this frame.
  std::vector<Pixel> buffer;  ///< One output row; empty when nothing is kept.
  int32_t row = -1;           ///< The output row (top-down) that `buffer` holds; -1 for none.
};

/// The cache of the render into a picture that runs, or the cleared one between renders.
const BackgroundRowCache& PictureBackgroundRowCache();

/// Where a background picture lies under a view: the part of the picture (in its pixels) that
/// covers the view's rectangle (in screen pixels), both top-down.
struct BackgroundMapping {
  PixelRect fitted;
  PixelRect view;
};

/// The background pixel under a screen pixel, in whole pixels, rounded towards the view's origin.
PixelPoint ScreenToBackgroundPixel(const BackgroundMapping& mapping, PixelPoint screen);

/// Where a host's output picture lies on the plane of the projection window, as the projection has
/// it at the output's size and pixel aspect: the output's pixels per unit of the window, and the
/// window's minima (y up). Its background is laid over the whole of the output.
struct OutputProjection {
  PixelSize output;
  double pixelsPerUnitX = 1;
  double pixelsPerUnitY = 1;
  double windowXMin = 0;
  double windowYMin = 0;
};

/// The point of a host's output picture under a point of `view`'s screen, exactly. `screen` is in
/// the frame's subpixel units (2^`subpixelShift` to a pixel) from the screen's origin, y up as the
/// view's lines count; the result is in units of the output's size, so that its background's
/// pixel lies at the result times the background's size. Both windows lie on the plane at the
/// projection distance, so a point of the view's window is the same point of the output's.
Vector2<double> ScreenToBackgroundPoint(const OutputProjection& output, const View& view,
                                        int subpixelShift, Vector2<double> screen);

/// How a render into a picture ended.
enum class PictureRenderStatus {
  Done = 0,
  NoOutputName = -3,
  BackgroundUnreadable = 3,  ///< The file to render over cannot be read.
  WriteFailed = 5,           ///< The file could not be finished.
  TooWide = 6,               ///< Wider than a line can be.
  /// No row memory, no writer, the host's stream would not open, or the background could not be
  /// read.
  NoResources = 7,
  Stopped = 8,  ///< An abort request or a failure of the frame.
  DiskFull = 9,
  OutputIsBackground = 10,  ///< The output would overwrite the file that it is rendered over.
  NotShaded = 11,           ///< The render type draws no frame into pictures: wireframe.
  NotWritable = 12,         ///< The file's format cannot hold pixels of the output's depth.
};

/// The checks before a render into the descriptor's file: that it is named, that a render over a
/// file does not write into that file, that the file rendered over can be read, that its disk
/// has room for it, and that its format holds pixels of the output's depth. Nothing when they
/// pass.
[[nodiscard]] std::optional<PictureRenderStatus> OpenFrameOutput(
    const OutputDescriptor& descriptor);

/// Renders the current camera's frame, in the current render type, into the descriptor's file,
/// after `OpenFrameOutput` has passed it, and hands each row to the host's output stream when it
/// has one. The views, the viewport and the scene are as they were afterwards. A live background
/// picture gives its current frame, scaled to the output by nearest pixels.
[[nodiscard]] PictureRenderStatus RenderFrameToPicture(const OutputDescriptor& descriptor);

/// Renders a nested frame of `view` through the descriptor: its lines are taken from the view's
/// render rectangle, so that the rectangle's top left is the output's, over the descriptor's
/// background: into the descriptor's output file, or, when it names none, into `passPicture`, the
/// picture of the material whose pass renders, which is the output's size. A file that cannot be
/// opened, even after the series was asked for its next one, renders nothing: `NoResources`. The
/// view, the viewport and the scene are as they were afterwards.
[[nodiscard]] PictureRenderStatus RenderViewToPicture(const OutputDescriptor& descriptor,
                                                      const View& view, bool aBuffer,
                                                      ImageHandle passPicture);

/// Resamples `count` pixels from `source`, starting at the 16.16 position `position` and stepping
/// by `step`: each channel mixes the pixel under the position with the next one in eighths.
/// Positions never read past the last source pixel.
void ResampleRow(std::span<const Pixel> source, std::span<Pixel> destination, int32_t position,
                 int32_t step);

}  // namespace loomcast
