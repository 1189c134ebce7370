/*
 * Binds a picture to its file; the destructor is defined here because deleting the file through
 * `unique_ptr` needs `ImageFile` to be complete.
 */
#include "engine/image/image_base.h"

#include "engine/image/image_file.h"

namespace loomcast {

ImageBase::ImageBase() = default;
ImageBase::~ImageBase() = default;

void ImageBase::SetSourceFile(std::unique_ptr<ImageFile> file, SaveFlags saveFlags) {
  sourceFile_ = std::move(file);
  saveFlags_ = saveFlags;
}

// The view is valid only while this file stays bound.
std::string_view ImageBase::GetSourceFileName() const {
  return sourceFile_ ? std::string_view(sourceFile_->GetImageFileName()) : std::string_view();
}

}  // namespace loomcast
