/*
 * Passes announcements on to the children and hands rows, whether written singly or as rectangles,
 * to the subclass through `ConsumeRow`.
 */
#include "engine/image/filter/multi_surface.h"

#include "engine/image/image_system.h"

namespace loomcast {

// The child starts with the mode in force now. A later `SetMode` does not reach it, so the mode
// has to be set first.
void MultiSurface::AddChildSurface(Surface* child, OutputRole role) {
  if (!child) return;
  children_.Add(*child, role);
  child->BeginWrite(mode_, GetChildBounds());
}

ImageStatus MultiSurface::SetImageRect(const PixelRect& rect) {
  children_.SendToAll(&Surface::SetImageRect, rect);
  return ImageStatus::Done;
}

void MultiSurface::WriteRow(int, RowView pixels, const PixelFormat& format) {
  ConsumeRow(pixels, format);
}

void MultiSurface::WriteRect(const PixelRect&, RowView pixels, const PixelFormat& format) {
  if (!GetImageSystem().GetRenderPass().IsReflection()) ConsumeRow(pixels, format);
}

ImageStatus MultiSurface::BeginRender(int renderType) {
  children_.SendToAll(&Surface::BeginRender, renderType);
  return ImageStatus::Done;
}

ImageStatus MultiSurface::EndRender() {
  children_.SendToAll(&Surface::EndRender);
  return ImageStatus::Done;
}

}  // namespace loomcast
