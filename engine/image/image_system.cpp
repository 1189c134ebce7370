/*
 * Makes bitmaps from a size and format or from a file name, each owned by the caller, and gives
 * access to the engine's one shared `ImageSystem`.
 */
#include "engine/image/image_system.h"

namespace loomcast {

std::unique_ptr<Bitmap> ImageSystem::CreateBitmap(PixelSize size, const PixelFormat& format,
                                                  double pixelAspect) const {
  return std::make_unique<Bitmap>(size, format, pixelAspect);
}

std::unique_ptr<Bitmap> ImageSystem::CreateBitmapFromFile(std::string_view fileName) const {
  return std::make_unique<Bitmap>(fileName);
}

std::unique_ptr<Bitmap> ImageSystem::CreateBitmapFromType(std::string_view fileName,
                                                          const ImageFileType& type) const {
  return std::make_unique<Bitmap>(fileName, type);
}

ImageSystem& GetImageSystem() {
  // Constructed on the first call, so it is ready even for code that runs during static
  // initialisation.
  static ImageSystem system;
  return system;
}

}  // namespace loomcast
