// The state that all pictures share.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/image/bitmap.h"
#include "engine/image/dither.h"
#include "engine/image/image_file.h"

namespace loomcast {

/// Which reflection pass the software renderer is in, if any. The renderer keeps this current.
/// During a pass, rectangles of bitmaps lie at the start of row `scanLine - firstLine`, only
/// pictures made for a material take them, and fan-out surfaces drop them.
struct RenderPass {
  bool environmentMap = false;
  bool mirror = false;
  int scanLine = 0;
  int firstLine = 0;

  bool IsReflection() const { return environmentMap || mirror; }
};

class ImageSystem {
 public:
  /// Back to the state at start-up.
  void Reset() { *this = ImageSystem(); }

  std::unique_ptr<Bitmap> CreateBitmap(PixelSize size, const PixelFormat& format,
                                       double pixelAspect = 1.0) const;
  /// An empty bitmap bound to the file; see the constructors of `Bitmap`.
  std::unique_ptr<Bitmap> CreateBitmapFromFile(std::string_view fileName) const;
  std::unique_ptr<Bitmap> CreateBitmapFromType(std::string_view fileName,
                                               const ImageFileType& type) const;

  /// The software renderer's off-screen picture, or null.
  Bitmap* GetChild() const { return child_.get(); }
  void SetChild(std::unique_ptr<Bitmap> child) { child_ = std::move(child); }

  /// While non-zero, the renderer keeps its off-screen picture from one redraw to the next.
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  /// Those of the given file-type bits that are routed to the external graphics filters. The
  /// add-in routes none.
  uint32_t TestFilterFormats(uint32_t typeBits) const { return typeBits & filterFormats_; }
  void SetFilterFormats(uint32_t typeBits) { filterFormats_ = typeBits; }
  /// Makes the files of those types. Not owned; while there is none, no type is routed.
  FilterFileFactory* GetFilterFileFactory() const { return filterFileFactory_; }
  void SetFilterFileFactory(FilterFileFactory* factory) { filterFileFactory_ = factory; }

  RenderPass& GetRenderPass() { return renderPass_; }
  Ditherer& GetDitherer() { return ditherer_; }

  /// The size of the target that the views render into, which the renderer keeps current. Filters
  /// that are given no rectangle work on all of it.
  PixelSize GetRenderTargetSize() const { return renderTargetSize_; }
  void SetRenderTargetSize(PixelSize size) { renderTargetSize_ = size; }

 private:
  std::unique_ptr<Bitmap> child_;
  uint32_t flags_ = 0;
  uint32_t filterFormats_ = 0;
  FilterFileFactory* filterFileFactory_ = nullptr;
  RenderPass renderPass_;
  PixelSize renderTargetSize_;
  Ditherer ditherer_;
};

ImageSystem& GetImageSystem();

}  // namespace loomcast
