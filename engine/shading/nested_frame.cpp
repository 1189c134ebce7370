/*
 * Keeps a single pointer for the whole program, null until set; it is never deleted here, so
 * ownership stays outside.
 */
#include "engine/shading/nested_frame.h"

namespace loomcast {
namespace {

NestedFrameRenderer*& Installed() {
  static NestedFrameRenderer* renderer = nullptr;
  return renderer;
}

}  // namespace

NestedFrameRenderer* InstalledNestedFrameRenderer() { return Installed(); }
void SetNestedFrameRenderer(NestedFrameRenderer* renderer) { Installed() = renderer; }

}  // namespace loomcast
