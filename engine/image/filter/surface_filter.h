// A stage of a picture pipeline that pulls rows from its inputs and pushes rows to its outputs.
//
// Set a filter up, then add its inputs and outputs (each is told at once that a transfer begins),
// then run it. The surfaces are not owned, and must outlive their place in the lists.
#pragma once

#include <vector>

#include "engine/image/filter/output_list.h"
#include "engine/image/surface.h"

namespace loomcast {

class SurfaceFilter {
 public:
  explicit SurfaceFilter(TransferMode mode = {}) : mode_(mode) {}
  SurfaceFilter(const SurfaceFilter&) = delete;
  SurfaceFilter& operator=(const SurfaceFilter&) = delete;
  virtual ~SurfaceFilter() = default;

  [[nodiscard]] virtual ImageStatus Run() = 0;
  /// The rectangle that a new output is told it will receive.
  virtual PixelRect GetBounds() const { return {0, 0, 32767, 32767}; }

  // Wiring. Null surfaces are ignored, bad indices give null, and removed surfaces are not told.

  void AddFilterInput(Surface* input);
  void AddFilterOutput(Surface* output, OutputRole role = OutputRole::Everything);
  /// Both return how many are left.
  int RemoveLastInput();
  int RemoveLastOutput();
  Surface* GetInput(int index) const;
  Surface* GetOutput(int index) const { return outputs_.At(index); }
  void ClearFilterLists();

  // Reading. A missing input gives an empty row, and the format `Argb32`.

  RowView ReadRowFromInput(int index, RowBuffer buffer, int row, const PixelFormat& wanted) const;
  RowView ReadRectFromInput(int index, RowBuffer buffer, const PixelRect& rect,
                            const PixelFormat& wanted) const;
  PixelFormat GetInputFormat(int index) const;

  // To every output. Where there is a status, it is the last output's.

  void SendImageRectToOutputs(const PixelRect& rect) {
    outputs_.SendToAll(&Surface::SetImageRect, rect);
  }
  void SendPaletteToOutputs(const SharedPalette& palette) {
    outputs_.SendToAll(&Surface::SetImagePalette, palette);
  }
  void BeginRenderOnOutputs(int renderType) {
    outputs_.SendToAll(&Surface::BeginRender, renderType);
  }
  ImageStatus EndRenderOnOutputs() { return outputs_.Finish(&Surface::EndRender); }
  void WriteRowToOutputs(int row, RowView pixels, const PixelFormat& format) {
    outputs_.SendToAll(&Surface::WriteRow, row, pixels, format);
  }
  void WriteRectToOutputs(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
    outputs_.SendToAll(&Surface::WriteRect, rect, pixels, format);
  }
  ImageStatus EndWrite() { return outputs_.Finish(&Surface::EndWrite); }
  void AddFlarePointOnOutputs(int surface, int light, int x, int y) {
    outputs_.SendToAll(&Surface::AddFlarePoint, surface, light, x, y);
  }

  // To every output but the `PictureOnly` ones.

  void AbortOutputs() { outputs_.SendDrawing(&Surface::AbortWrite); }
  void BeginUpdateOnOutputs() { outputs_.SendDrawing(&Surface::BeginUpdate); }
  void EndUpdateOnOutputs() { outputs_.SendDrawing(&Surface::EndUpdate); }
  void NotifyRectOnOutputs(const PixelRect& rect, RowView pixels) {
    outputs_.SendDrawing(&Surface::NotifyRect, rect, pixels);
  }
  void ClearOutputs(Pixel colour) { outputs_.SendDrawing(&Surface::Clear, colour); }
  /// `rect` counts y upwards, as `Surface::FillRect` has it.
  void FillRectOnOutputs(const PixelRect& rect, Pixel colour) {
    outputs_.SendDrawing(&Surface::FillRect, rect, colour);
  }
  void SetDrawColourOnOutputs(Colour16 colour) {
    outputs_.SendDrawing(&Surface::SetDrawColour, colour);
  }
  void MoveToOnOutputs(int x, int y) { outputs_.SendDrawing(&Surface::MoveTo, x, y); }
  void LineToOnOutputs(int x, int y) { outputs_.SendDrawing(&Surface::LineTo, x, y); }
  void DrawLineWithinOnOutputs(PixelPoint from, PixelPoint to, const PixelRect& clip) {
    outputs_.SendDrawing(&Surface::DrawLineWithin, from, to, clip);
  }
  void SetPixelOnOutputs(int x, int y, Colour16 colour) {
    outputs_.SendDrawing(&Surface::SetPixel, x, y, colour);
  }

 protected:
  void SetMode(TransferMode mode) { mode_ = mode; }
  bool IsBottomUp() const { return mode_.Has(TransferFlag::BottomUp); }

  /// As many pixels of input 0 as `buffer` holds, from (x, y) on; empty when they cannot be read.
  std::span<const Pixel> ReadPixels(std::span<Pixel> buffer, int x, int y) const;
  /// Writes the pixels from (x, y) on to every output, as a rectangle.
  void WritePixels(int x, int y, std::span<const Pixel> pixels);

 private:
  std::vector<Surface*> inputs_;
  OutputList outputs_;
  TransferMode mode_;
};

}  // namespace loomcast
