// Opens any bytes as an AVI clip, decodes some of its frames, and loads it as a picture.

#include <cstdlib>

#include "engine/image/format/avi.h"
#include "tests/support/platform/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace loomcast;
  static const TempFolder folder;
  const std::string path = folder.Write("clip.avi", std::span(data, size));

  if (const std::unique_ptr<AviFileDescriptor> clip = OpenAviFile(path)) {
    for (const int frame : {1, -1, clip->info.frameCount}) {
      Bitmap target;
      if (!ReadAviFrame(*clip, frame, target)) continue;
      if (target.GetSize() != clip->info.size || target.GetPixelFormat() != clip->info.format ||
          target.GetBufferSize() > 2 * size) {
        std::abort();
      }
    }
  }

  Bitmap picture(path, {ImageFileTypeCode::Avi});
  if (picture.LoadFromSourceFile() == ImageStatus::Done && picture.GetSize().IsEmpty())
    std::abort();
  return 0;
}
