/*
 * Turns device-independent bitmaps into GDI objects that suit the screen, and copies them to a
 * device context on request. Both ways of loading end in `Load`, which builds a bitmap and, for 8
 * bits per pixel, a palette, and stores them once all steps have succeeded. Drawing selects that
 * same palette into the target and copies the bitmap through a temporary memory context.
 */
#include "addin/win32/dib_bitmap.h"

#include <array>
#include <utility>

#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

// `logical` repeats the layout of a `LOGPALETTE`, so its fields must keep their order and types.
// `colours` must not be longer than `Palette::kMaxEntries`, the room in the array.
HPALETTE CreateDibPalette(std::span<const Pixel> colours) {
  // A `LOGPALETTE` with room for its entries.
  struct {
    WORD version = 0x300;
    WORD count = 0;
    std::array<PALETTEENTRY, Palette::kMaxEntries> entries{};
  } logical;
  for (const Pixel colour : colours) {
    logical.entries[logical.count++] = {colour.red, colour.green, colour.blue, 0};
  }
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
}

/// Selects and realises the palette, if there is one, until the end of the scope.
auto UsePalette(HDC dc, HPALETTE palette) {
  // `previous` stays null without a palette or when the selection fails, and the guard then has
  // nothing to restore.
  const HPALETTE previous = palette ? SelectPalette(dc, palette, /*bForceBkgd=*/FALSE) : nullptr;
  if (previous) RealizePalette(dc);
  return ScopeGuard([=] {
    if (previous) SelectPalette(dc, previous, FALSE);
  });
}

}  // namespace

std::optional<Dib> ReadDibResource(HMODULE module, uint16_t id) {
  const HRSRC resource = FindResource(module, MAKEINTRESOURCE(id), RT_BITMAP);
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  // Resource memory belongs to the module, so there is nothing to free here.
  const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!bytes) return std::nullopt;
  return Dib::Parse({bytes, bytes + SizeofResource(module, resource)});
}

bool DibBitmap::LoadFromResource(HMODULE module, uint16_t id) {
  return Load(ReadDibResource(module, id));
}

bool DibBitmap::LoadFromFile(std::string_view fileName) { return Load(Dib::ReadFile(fileName)); }

bool DibBitmap::Load(const std::optional<Dib>& dib) {
  *this = {};
  if (!dib) return false;
  const PixelSize size = dib->Size();
  Owned<HPALETTE> palette(dib->BitCount() == 8 ? CreateDibPalette(dib->Colours()) : nullptr);
  if (dib->BitCount() == 8 && !palette) return false;

  const HDC screen = GetDC(nullptr);
  if (!screen) return false;
  const ScopeGuard release([=] { ReleaseDC(nullptr, screen); });
  Owned<HBITMAP> bitmap(CreateCompatibleBitmap(screen, size.width, size.height));
  // Declared after `palette` and `release`, so the old palette returns to the context before that
  // is released and, on failure, before the new palette is deleted.
  const auto selection = UsePalette(screen, palette.get());
  if (!bitmap || SetDIBits(screen, bitmap.get(), 0, size.height, dib->Bits().data(),
                           reinterpret_cast<const BITMAPINFO*>(dib->Info().data()),
                           DIB_RGB_COLORS) < size.height) {
    return false;
  }

  bitmap_ = std::move(bitmap);
  palette_ = std::move(palette);
  size_ = size;
  return true;
}

bool DibBitmap::DrawDibBitmap(HDC dc, POINT position, POINT source, PixelSize size) const {
  if (!IsDibValid()) return false;
  const auto selection = UsePalette(dc, palette_.get());
  const HDC memory = CreateCompatibleDC(dc);
  if (!memory) return false;
  const HGDIOBJ previous = SelectObject(memory, bitmap_.get());
  const ScopeGuard release([=] {
    // The bitmap has to leave the context first, as `bitmap_` keeps it for the next drawing.
    SelectObject(memory, previous);
    DeleteDC(memory);
  });

  if (size.width != 0 && size.width != size_.width && size.height != size_.height) {
    StretchBlt(dc, position.x, position.y, size.width, size.height, memory, source.x, source.y,
               size_.width, size_.height, SRCCOPY);
  } else {
    BitBlt(dc, position.x, position.y, size_.width, size_.height, memory, source.x, source.y,
           SRCCOPY);
  }
  return true;
}

}  // namespace loomcast
