/*
 * Keeps the surfaces that a filter reads from and writes to, and passes pixels between them.
 * Adding a surface starts its transfer at once with the mode held at that moment, so the mode must
 * be set first. Reads by index go through `GetInput`, whose null for a bad index becomes an empty
 * row. `ReadPixels` and `WritePixels` treat a run of pixels as a rectangle one row high.
 */
#include "engine/image/filter/surface_filter.h"

namespace loomcast {

void SurfaceFilter::AddFilterInput(Surface* input) {
  if (!input) return;
  inputs_.push_back(input);
  input->BeginRead(mode_);
}

void SurfaceFilter::AddFilterOutput(Surface* output, OutputRole role) {
  if (!output) return;
  outputs_.Add(*output, role);
  output->BeginWrite(mode_, GetBounds());
}

int SurfaceFilter::RemoveLastInput() {
  if (!inputs_.empty()) inputs_.pop_back();
  return static_cast<int>(inputs_.size());
}

int SurfaceFilter::RemoveLastOutput() {
  outputs_.RemoveLast();
  return outputs_.Count();
}

Surface* SurfaceFilter::GetInput(int index) const {
  return index >= 0 && index < std::ssize(inputs_) ? inputs_[index] : nullptr;
}

void SurfaceFilter::ClearFilterLists() {
  inputs_.clear();
  outputs_ = {};
}

RowView SurfaceFilter::ReadRowFromInput(int index, RowBuffer buffer, int row,
                                        const PixelFormat& wanted) const {
  Surface* input = GetInput(index);
  return input ? input->ReadRow(buffer, row, wanted) : RowView();
}

RowView SurfaceFilter::ReadRectFromInput(int index, RowBuffer buffer, const PixelRect& rect,
                                         const PixelFormat& wanted) const {
  Surface* input = GetInput(index);
  return input ? input->ReadRect(buffer, rect, wanted) : RowView();
}

PixelFormat SurfaceFilter::GetInputFormat(int index) const {
  const Surface* input = GetInput(index);
  return input ? input->GetPixelFormat() : PixelCode::Argb32;
}

// The result may lie in the input's own memory instead of `buffer`, so callers must use the
// returned span. The right edge is exclusive: x = 10 with room for four pixels reads columns 10 to
// 13.
std::span<const Pixel> SurfaceFilter::ReadPixels(std::span<Pixel> buffer, int x, int y) const {
  const PixelRect rect{x, y, x + static_cast<int>(buffer.size()), y + 1};
  const auto pixels = AsPixels(ReadRectFromInput(0, AsRowBuffer(buffer), rect, PixelCode::Argb32));
  // A short row counts as unreadable, and a longer one is cut to the buffer's length.
  return pixels.first(pixels.size() < buffer.size() ? 0 : buffer.size());
}

void SurfaceFilter::WritePixels(int x, int y, std::span<const Pixel> pixels) {
  WriteRectToOutputs({x, y, x + static_cast<int>(pixels.size()), y + 1}, AsRowView(pixels),
                     PixelCode::Argb32);
}

}  // namespace loomcast
