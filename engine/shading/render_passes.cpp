/*
 * Holds the one set of pass switches that all callers share.
 */
#include "engine/shading/render_passes.h"

namespace loomcast {

RenderPasses& GetRenderPasses() {
  static RenderPasses passes;
  return passes;
}

}  // namespace loomcast
