// Any bytes as the one file of the Transitions folder: listed, picked at random, loaded, posed and
// painted, as the dialog would. One engine serves all inputs, so whatever a damaged file leaves
// behind meets the next.

#include <cstdlib>
#include <span>

#include "addin/engine_lifetime.h"
#include "addin/transition/random_list.h"
#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "tests/support/addin/preview_rig.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/scene/scene_invariants.h"

namespace loomcast {
namespace {

constexpr size_t kHeaderSize = 292;
constexpr size_t kRecordHeaderSize = 8;

/// Draws into a bitmap, which needs no screen.
class Dialog {
 public:
  Dialog() {
    // For so few pixels, Mesa's threads cost more than they save.
    setenv("LP_NUM_THREADS", "0", 0);
    if (!StartEngine("OpenGL")) std::abort();
    if (GetInitializedDevice()->AttachBitmap(&target_) != DeviceStatus::Done) std::abort();
    // Each play then poses and paints a frame of either half.
    clock_.step = 700;
    clock_.onRead = [] { std::ignore = GetHostRenderDevice()->RenderToBitmap(); };
  }

  void Run(std::span<const uint8_t> file) {
    player_.Write("a.vtd", file);
    for (const std::string& volume : folder_.ListVolumes()) {
      const TransitionStyleInfo style = folder_.ListStyles(volume).at(0);
      RandomList::BuildRandomList(folder_, volume, 0).value().PickNextRandomTransition(tags_);
      preview_.UpdatePreview(PreviewChange::Style, style.header.culling);
      RequireSoundScene();
    }
  }

 private:
  TempFolder player_;
  TransitionFolder folder_{player_.PathOf()};
  Bitmap target_{{32, 24}, PixelCode::Argb32};
  TagState tags_;
  FakeClock clock_;
  /// Tiny, since rescaling real slides would take most of the time. It is a seed's image as well.
  std::string picture_ = player_.Write("Morning.bmp", MakeFlatTga({4, 4}, kRed));
  Preview preview_{tags_, folder_, {.secondFile = picture_}, clock_};
};

/// Where the body of the record that ends the file begins; 0 when none does.
size_t FindLastBody(std::span<const uint8_t> file) {
  for (uint64_t body = kHeaderSize + kRecordHeaderSize; body < file.size();) {
    const uint64_t end = body + LoadLittle<uint32_t>(&file[body - 4]);
    if (end == file.size()) return body;
    body = end + kRecordHeaderSize;
  }
  return 0;
}

}  // namespace
}  // namespace loomcast

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

/// Inserting or removing bytes breaks every record after them. So most mutations either stay in a
/// window, or edit the last record, which is the script, and then correct its length.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
  constexpr size_t kWindow = 4;
  const size_t body = loomcast::FindLastBody({data, size});
  if (body == 0 || seed % 16 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 16 < 10) {
    LLVMFuzzerMutate(data + seed / 16 % (body - kWindow), kWindow, kWindow);
    return size;
  }
  const size_t length = LLVMFuzzerMutate(data + body, size - body, maxSize - body);
  loomcast::StoreLittle<uint32_t>(data + body - 4, static_cast<uint32_t>(length));
  return body + length;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static loomcast::Dialog dialog;
  dialog.Run({data, size});
  return 0;
}
