#include "engine/render/environment/scanline_nested_frames.h"

#include "engine/core/stop_flag.h"
#include "engine/render/frame_control.h"

namespace loomcast {

RenderResult ScanlineNestedFrames::RenderNestedFrame(const View& view, bool aBuffer,
                                                     PicturePass& picture) {
  const RenderResult result = RenderShadedFrame(view, aBuffer, &picture);
  // The line loop reports an abort as a finished frame; a pass must not take it for one.
  if (result == RenderResult::Done && EngineStopFlag::IsRaised()) return RenderResult::Aborted;
  return result;
}

}  // namespace loomcast
