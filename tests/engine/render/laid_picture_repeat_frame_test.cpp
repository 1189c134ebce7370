// A picture laid on a surface whose texture positions run below 0 repeats there, written as a
// scene file and loaded as one: a facing quad whose positions run from -1 to 1 across shows the
// picture twice side by side.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/scene/camera/projection.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr PixelSize kFrameSize{161, 121};
constexpr int kColumns = 8;
constexpr uint8_t kGreenOfPicture = 100;
constexpr uint8_t kBlueOfPicture = 200;

/// Each texel's red names its column.
Pixel TexelColour(int column) {
  return Pixel::FromRgb(static_cast<uint8_t>(20 + 25 * column), kGreenOfPicture, kBlueOfPicture);
}

/// The picture's column that a pixel shows, or -1 for a pixel that shows none.
int ColumnShown(Pixel shown) {
  if (shown.green != kGreenOfPicture || shown.blue != kBlueOfPicture) return -1;
  if ((shown.red - 20) % 25 != 0) return -1;
  return (shown.red - 20) / 25;
}

class LaidPictureRepeat : public DeviceTest, public testing::WithParamInterface<RenderType> {
 protected:
  ~LaidPictureRepeat() override { SetRenderType(RenderType::Wireframe); }
};

TEST_P(LaidPictureRepeat, PositionsBelowZeroShowThePictureOnceMore) {
  ASSERT_TRUE(RegisterPaintedPicture("STRIPES.TGA", {kColumns, 4},
                                     [](int column, int) { return TexelColour(column); }));

  // The quad fills the view; its left corners sit at -1 across, its right ones at 1.
  sw::Scene scene;
  const sw::PictureNumber stripes = scene.AddPictureFile("STRIPES.TGA");
  sw::Mesh quad = sw::Quad();
  for (sw::Corner& corner : quad.faces[0].corners) corner.u = corner.u * 2 - 1;
  scene.AddMesh("Board", quad).Unlit().Layer({.picture = stripes});
  ASSERT_TRUE(OpenScene(scene));
  SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));

  const SoftwareFrame frame = RenderSoftwareFrame(kFrameSize, GetParam());
  ASSERT_EQ(frame.redraw, RedrawResult::Done);

  // Along the middle row the quad shows the picture twice over: the columns shown rise from left
  // to right but for one fall, near the quad's middle, and the left half shows the picture
  // again, not the surface's own colour. The repeat lays its window one texel wider than the
  // picture's last column, so the picture may start a texel late and its last column show twice
  // as wide: the fall lies within a texel and a half of the middle, and each half shows all but
  // at most one of the columns.
  const int y = kFrameSize.height / 2;
  std::vector<int> columns;
  for (int x = 2; x < kFrameSize.width - 2; ++x) {
    const int column = ColumnShown(frame.picture.At(x, y));
    ASSERT_NE(column, -1) << "at " << x << ": " << testing::PrintToString(frame.picture.At(x, y));
    columns.push_back(column);
  }
  int falls = 0;
  size_t fall = 0;
  for (size_t i = 1; i < columns.size(); ++i) {
    if (columns[i] < columns[i - 1]) ++falls, fall = i;
  }
  ASSERT_EQ(falls, 1);
  const double texel = (kFrameSize.width - 1) / (2.0 * (kColumns - 1));
  EXPECT_NEAR(static_cast<double>(fall + 2), (kFrameSize.width - 1) / 2.0, 1.5 * texel);
  const std::set<int> left(columns.begin(), columns.begin() + static_cast<long>(fall));
  const std::set<int> right(columns.begin() + static_cast<long>(fall), columns.end());
  EXPECT_GE(left.size(), size_t{kColumns - 1});
  EXPECT_GE(right.size(), size_t{kColumns - 1});
  if (HasFailure()) {
    KeepForInspection(frame.picture, "laid_repeat_" + std::to_string(static_cast<int>(GetParam())));
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, LaidPictureRepeat,
                         testing::Values(RenderType::FullQuality, RenderType::Shaded));

}  // namespace
}  // namespace loomcast
