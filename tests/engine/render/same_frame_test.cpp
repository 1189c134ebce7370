// A frame is the same bytes each time it is rendered. The native and the 32-bit builds also keep
// it in the file that LOOMCAST_SAME_FRAME names, for a test that compares the two builds' frames
// (see cmake/Tests.cmake).
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/lit_scene.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

/// An odd width, so that no row is a multiple of four pixels.
constexpr PixelSize kSize{203, 151};

/// The frames one above the other, as a binary PPM.
bool WritePpm(const char* path, const std::vector<Frame>& frames) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", kSize.width,
               kSize.height * static_cast<int>(frames.size()));
  for (const Frame& frame : frames) {
    for (const Pixel& p : frame.pixels) {
      const unsigned char rgb[3] = {p.red, p.green, p.blue};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  return std::fclose(file) == 0;
}

class SameFrame : public DeviceTest {};

TEST_F(SameFrame, IsTheSameBytesEachTime) {
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  AddLitScene();
  std::vector<Frame> frames;
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    const SoftwareFrame first = RenderSoftwareFrame(kSize, type);
    const SoftwareFrame second = RenderSoftwareFrame(kSize, type);
    ASSERT_EQ(first.report.result, RenderResult::Done);
    EXPECT_TRUE(first.picture.pixels == second.picture.pixels) << static_cast<int>(type);
    EXPECT_LT(first.picture.Count(kBackdropColour), kSize.width * kSize.height * 3 / 4);
    frames.push_back(first.picture);
  }
  if (const char* path = std::getenv("LOOMCAST_SAME_FRAME")) {
    EXPECT_TRUE(WritePpm(path, frames)) << path;
  }
}

}  // namespace
}  // namespace loomcast
