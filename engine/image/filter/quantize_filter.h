// Turns a rectangle of input 0 into indexed rows, with a palette built from its own colours.
#pragma once

#include "engine/image/filter/surface_filter.h"

namespace loomcast {

class QuantizeFilter final : public SurfaceFilter {
 public:
  QuantizeFilter() : SurfaceFilter(TransferFlag::BottomUp) {}

  void SetQuantizeColourCount(int colours) { colourCount_ = colours; }
  /// Also announces the rectangle to the outputs added so far.
  void SetQuantizeRect(const PixelRect& rect);

  /// Reads the input twice; the outputs get the palette, then the rows. `BadArguments` for an empty
  /// rectangle, `ReadFailure` or `Stopped`; only a run that is done ends the write.
  [[nodiscard]] ImageStatus RunQuantizeFilter();
  ImageStatus Run() override { return RunQuantizeFilter(); }

 private:
  PixelRect rect_{};
  int colourCount_ = Palette::kMaxEntries;
};

}  // namespace loomcast
