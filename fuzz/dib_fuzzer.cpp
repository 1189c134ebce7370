// Reads any bytes as a ".bmp" file for a window. What is accepted must hold everything that GDI
// will read on the word of its header.

#include <cstdlib>

#include "engine/image/format/dib.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

bool IsSafeForGdi(const Dib& dib) {
  const DibHeader header{dib.Info().first<DibHeader::kSize>()};
  uint64_t tableEntries = header.compression == DibCompression::BitFields ? 3 : 0;
  if (header.bitCount <= 8) {
    tableEntries = header.coloursUsed != 0 ? header.coloursUsed : 1u << header.bitCount;
  }
  const bool packed = header.compression == DibCompression::RunLength8 ||
                      header.compression == DibCompression::RunLength4;
  const int64_t bitsRead =
      packed ? header.imageSize : DibStride(header.width, header.bitCount) * header.height;
  return dib.Info().size() == header.headerSize + 4 * tableEntries && dib.Colours().size() <= 256 &&
         bitsRead > 0 && bitsRead <= std::ssize(dib.Bits()) &&
         dib.Size() == PixelSize{header.width, header.height};
}

}  // namespace
}  // namespace loomcast

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace loomcast;
  static const TempFolder folder;
  const std::optional<Dib> dib = Dib::ReadFile(folder.Write("picture.bmp", std::span(data, size)));
  if (dib && !IsSafeForGdi(*dib)) std::abort();
  return 0;
}
