// The scan-line renderer behind `NestedFrameRenderer`: a nested frame is a shaded frame of its own
// view, with its own arena and tables, whose lines go to the pass's picture.
#pragma once

#include "engine/shading/nested_frame.h"

namespace loomcast {

class ScanlineNestedFrames final : public NestedFrameRenderer {
 public:
  [[nodiscard]] RenderResult RenderNestedFrame(const View& view, bool aBuffer,
                                               PicturePass& picture) override;
};

}  // namespace loomcast
