// A surface that stands for a group of child surfaces, which it does not own.
//
// Announcements reach the children; rows go to `ConsumeRow`, where a subclass works on them.
// Drawing and `EndWrite` reach the children only where a subclass passes them on.
#pragma once

#include "engine/image/filter/output_list.h"
#include "engine/image/surface.h"

namespace loomcast {

class MultiSurface : public Surface {
 public:
  /// Tells the child at once that a write begins. A null child is ignored.
  void AddChildSurface(Surface* child, OutputRole role = OutputRole::Everything);

  /// The engine's reference frame.
  PixelSize GetSize() const override { return {640, 480}; }

  ImageStatus SetImageRect(const PixelRect& rect) override;
  /// Rows count in the order of their arrival, whatever position they name.
  void WriteRow(int row, RowView pixels, const PixelFormat& format) override;
  /// Dropped during a reflection pass, whose rows are not meant for the frame.
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;
  void AbortWrite() override { children_.SendDrawing(&Surface::AbortWrite); }

  ImageStatus BeginRender(int renderType) override;
  ImageStatus EndRender() override;
  void BeginUpdate() override { children_.SendDrawing(&Surface::BeginUpdate); }
  void EndUpdate() override { children_.SendDrawing(&Surface::EndUpdate); }
  void AddFlarePoint(int surface, int light, int x, int row) override {
    children_.SendToAll(&Surface::AddFlarePoint, surface, light, x, row);
  }

 protected:
  explicit MultiSurface(TransferMode mode = TransferFlag::TopDown) : mode_(mode) {}

  virtual void ConsumeRow(RowView pixels, const PixelFormat& format) = 0;
  /// The rectangle that a new child is told it will receive.
  virtual PixelRect GetChildBounds() const { return {}; }

  const OutputList& Children() const { return children_; }
  void WriteNextRowToChildren(RowView pixels, const PixelFormat& format) {
    children_.SendToAll(&Surface::WriteNextRow, pixels, format);
  }

  void SetMode(TransferMode mode) { mode_ = mode; }
  bool IsBottomUp() const { return mode_.Has(TransferFlag::BottomUp); }

 private:
  OutputList children_;
  TransferMode mode_;
};

}  // namespace loomcast
