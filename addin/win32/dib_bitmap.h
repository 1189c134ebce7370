// A picture for drawing in windows with GDI, apart from the engine's own picture model.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "engine/image/format/dib.h"

namespace loomcast {

/// A bitmap among the resources of `module`.
[[nodiscard]] std::optional<Dib> ReadDibResource(HMODULE module, uint16_t id);

class DibBitmap {
 public:
  /// Both replace the picture held; when they fail, there is none.
  [[nodiscard]] bool LoadFromResource(HMODULE module, uint16_t id);
  [[nodiscard]] bool LoadFromFile(std::string_view fileName);

  bool IsDibValid() const { return bitmap_ != nullptr; }
  PixelSize GetDibSize() const { return size_; }
  /// Null unless the picture has 8 bits per pixel.
  HPALETTE GetDibPalette() const { return palette_.get(); }

  /// Draws the picture, from its point `source` on, at `position`. False when there is none.
  bool Draw(HDC dc, POINT position, POINT source = {}) const {
    return DrawDibBitmap(dc, position, source, {});
  }
  /// The same, stretched to `size` if that has a width and differs from the picture's both ways.
  bool DrawDibBitmap(HDC dc, POINT position, POINT source, PixelSize size) const;

 private:
  struct ObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
  };
  template <typename Handle>
  using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, ObjectDeleter>;

  bool Load(const std::optional<Dib>& dib);

  Owned<HBITMAP> bitmap_;
  Owned<HPALETTE> palette_;
  PixelSize size_;
};

}  // namespace loomcast
