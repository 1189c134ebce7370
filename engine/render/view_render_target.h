// The target of a software redraw of the views: a filter whose outputs are the surfaces that
// receive the views (a window bitmap, a picture), and the place where every drawing call and every
// rendered line of the software renderer goes.
//
// A redraw is one `Render`: a preparatory pass, then the full pass, which draws the single camera
// view or the three editing views. Around the full pass the target places the background picture,
// keeps an off-screen copy of the frame's rows, which takes no drawing calls (in memory, or in a
// temporary file in a private folder when memory is short): a shaded frame reads its background
// picture back from it. Afterwards it applies the post-effects to what the first output shows:
// lens flares, video levels and reduction to a palette.
//
// Everything a pass changes (the current target, the renderer's flags, the background, the
// request bits) is back as it was when the pass returns, on every exit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/flags.h"
#include "engine/core/pixel_rect.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/image/pixel.h"

namespace loomcast {

class Bitmap;

/// What a redraw is asked to do besides drawing.
enum class RenderRequest : uint32_t {
  SelectedOnly = 0x01,
  /// Reduce the frame to a palette of `paletteColourCount` colours afterwards.
  Palette = 0x04,
  /// Lens flares for this redraw even when they are off.
  LensFlares = 0x08,
  LevelScaling = 0x10,  ///< Video-level option 2.
  NtscLevels = 0x20,    ///< Video-level option 1.
  PalLimits = 0x40,     ///< Video-level option 4.
};
using RenderRequests = Flags<RenderRequest>;

enum class RedrawResult {
  Done,
  /// The abort request came before the redraw.
  Aborted,
  /// Neither memory nor a temporary file could hold the off-screen picture.
  NoOffscreenPicture,
};

class ViewRenderTarget final : public SurfaceFilter {
 public:
  ViewRenderTarget();
  ~ViewRenderTarget() override;

  /// The frame's size; 0 takes the first output's.
  int width = 0;
  int height = 0;
  RenderRequests requests;
  /// Draw only this part of the target (pixels, y down).
  std::optional<PixelRect> region;
  int paletteColourCount = 256;

  PixelRect GetBounds() const override { return {0, 0, width, height}; }
  /// The outputs' top-down row of the renderer's screen y, which grows upwards.
  int RowOf(int y) const { return height - y - 1; }
  ImageStatus Run() override;

  /// The redraw. The target must have at least one output.
  RedrawResult Render();
  /// The redraw's first pass alone: the reflections of mirrors and panoramas, which a frame
  /// rendered into a picture file then shows.
  RedrawResult Prepare();
  RedrawResult RenderViews(bool prepass);

  /// Places the background picture (of the picture kind only) into the part of the frame that
  /// this redraw covers, on `first`, `second` and the off-screen picture, and makes the off-screen
  /// picture this target's input. The reflection passes, which lay the picture behind a reflection
  /// stretched over their own pictures, do that themselves.
  void ComposeBackgroundPicture(Surface* first, Surface* second, bool reopenOffscreen);

  /// Where the off-screen picture goes when memory is short; made at first use, removed with the
  /// target. Empty when no private folder could be made.
  const std::string& TemporaryFolder() const { return temporaryFolder_; }

 private:
  struct Offscreen {
    bool exists = false;
    bool onDisk = false;
  };
  [[nodiscard]] std::optional<Offscreen> PrepareOffscreen();
  /// The part of the target that this redraw writes, rows top-down.
  PixelRect RenderedPart() const;
  std::unique_ptr<Bitmap> MakeOffscreenFile();
  void ApplyPostEffects(Bitmap* offscreen, Surface* first, Surface* second, const PixelRect& rect);

  std::string temporaryFolder_;
};

/// The global target, made when the library loads.
ViewRenderTarget& GlobalRenderTarget();
/// The target that receives the renderer's drawing calls and lines: the running one, else the
/// global one.
ViewRenderTarget& CurrentRenderTarget();

/// What the renderer is told of the redraw that is under way.
struct ViewRendererFlags {
  bool regionRender = false;
  bool selectedOnly = false;
};
ViewRendererFlags& GetViewRendererFlags();

/// A region render, unless the environment maps are being prepared.
bool IsRegionRender();
bool IsSelectedOnlyRender();

/// The mirror view brackets its region render with these.
void SaveAndSetRegionRenderFlag();
void RestoreRenderFlags();

// Drawing on the current target in the renderer's screen space, y up: they flip to the surfaces'
// top-down rows as height - y - 1.

/// Sets the drawing colour on the outputs of the current target, or of `target`, and remembers it
/// as the renderer's drawing colour.
void SetTargetDrawColour(Colour16 colour);
void SetTargetDrawColour(ViewRenderTarget& target, Colour16 colour);
/// The drawing colour last set by either.
Colour16 GetTargetDrawColour();
void TargetMoveTo(int x, int y);
void TargetLineTo(int x, int y);
void TargetSetPixel(int x, int y, Colour16 colour);

}  // namespace loomcast
