// A picture projected from the view, written as a scene file and loaded as one: the picture is
// fitted to the view and laid over the panel as the camera sees it, so that every pixel of the
// panel shows the texel of the fitted picture under that pixel, whatever way the panel is turned
// and however far it runs out of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

// The picture stretched over the view: 200 pixels per 25 texel steps across and 150 per 25 down,
// so that no pixel's centre lies nearer than half a pixel to a texel's edge.
constexpr PixelSize kFrameSize{201, 151};
constexpr int kTexels = 26;
constexpr int kBlueOfPicture = 200;
constexpr double kPlainSlack = 2;

/// Each texel's colour names its column and its row.
Pixel TexelColour(int column, int row) {
  return Pixel::FromRgb(static_cast<uint8_t>(8 + 9 * column), static_cast<uint8_t>(8 + 9 * row),
                        kBlueOfPicture);
}

/// The texels, counted from the picture's first, that a pixel over [from, to] of the picture's
/// rectangle `span` long may show. The A-buffer path shows the texel nearest the pixel's centre,
/// the first and the last texel's centres lying on the rectangle's edges. The plain path lays the
/// whole picture over the rectangle and takes a texel under the pixel as it steps its coordinates
/// along the line and down the edges in fixed point: one under the pixel or `kPlainSlack` pixels
/// beside it.
struct TexelRange {
  int first = 0;
  int last = 0;
  bool Holds(int texel) const { return first <= texel && texel <= last; }
};
TexelRange TexelsUnder(double from, double to, double span, RenderType type) {
  if (type == RenderType::FullQuality) {
    const int nearest = static_cast<int>(std::floor((from + to) / 2 / span * (kTexels - 1) + 0.5));
    return {nearest, nearest};
  }
  const auto under = [span](double t) {
    return std::min(kTexels - 1, static_cast<int>(std::floor(t / span * kTexels)));
  };
  return {under(from), under(to)};
}

/// Whether frame pixel (x, y), y down, shows a texel of the picture that lies under it. The
/// picture's rectangle is the frame's, from its first pixel edge to its last; the view measures
/// the picture's rows upwards from the frame's bottom edge.
bool ShowsTexelUnder(Pixel shown, int x, int y, RenderType type) {
  if ((shown.red - 8) % 9 != 0 || (shown.green - 8) % 9 != 0) return false;
  const int column = (shown.red - 8) / 9, row = (shown.green - 8) / 9;
  const double width = kFrameSize.width - 1, height = kFrameSize.height - 1;
  const double up = height - y;  // the pixel's lower edge
  const double slack = type == RenderType::FullQuality ? 0 : kPlainSlack;
  const TexelRange fromBottom = TexelsUnder(up - slack, up + 1 + slack, height, type);
  return TexelsUnder(x - slack, x + 1 + slack, width, type).Holds(column) &&
         TexelRange{kTexels - 1 - fromBottom.last, kTexels - 1 - fromBottom.first}.Holds(row);
}

struct PanelCase {
  const char* name;
  double degrees = 30;  ///< Turned about y, its left end towards the eye.
  RenderType type = RenderType::FullQuality;
  /// The material's window of the picture that repeats is empty, as some files have it.
  bool emptyRepeatWindow = false;
};
void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

class ProjectedPicture : public DeviceTest, public testing::WithParamInterface<PanelCase> {
 protected:
  ~ProjectedPicture() override { SetRenderType(RenderType::Wireframe); }

  /// A panel wider than the view turned about its centre, so that its nearer end leaves the
  /// view on the left; unlit, so that it shows its picture as it is.
  void OpenPanelScene() {
    ASSERT_TRUE(RegisterPaintedPicture("SLIDE.TGA", {kTexels, kTexels}, TexelColour));

    sw::Scene scene;
    const sw::PictureNumber slide = scene.AddPictureFile("SLIDE.TGA");
    scene.AddMesh("Panel", sw::Quad(360, 100))
        .Unlit()
        .Layer({.picture = slide, .projected = true})
        .TurnY(GetParam().degrees)
        .At({20, 0, 0});
    ASSERT_TRUE(OpenScene(scene));
    SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));
    if (GetParam().emptyRepeatWindow) {
      for (int i = 0; i < MaterialCount(); ++i) {
        MaterialRecord* material = MaterialRecordAt(MaterialId(static_cast<uint16_t>(i)));
        if (material && material->useCount != 0) material->textureWindow = {};
      }
    }
  }
};

TEST_P(ProjectedPicture, EveryPixelOfThePanelShowsTheTexelOfTheViewUnderIt) {
  OpenPanelScene();
  const SoftwareFrame frame = RenderSoftwareFrame(kFrameSize, GetParam().type);
  ASSERT_EQ(frame.redraw, RedrawResult::Done);

  // The panel's pixels are those coloured from the picture; its edge pixels mix with the backdrop,
  // so only those whose neighbours are all the panel's are compared.
  const auto onPanel = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kFrameSize.width && y < kFrameSize.height &&
           frame.picture.At(x, y).blue == kBlueOfPicture;
  };
  int compared = 0, wrong = 0, leftmost = kFrameSize.width;
  for (int y = 0; y < kFrameSize.height; ++y) {
    for (int x = 0; x < kFrameSize.width; ++x) {
      bool inside = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) inside = inside && onPanel(x + dx, y + dy);
      }
      if (!inside) continue;
      ++compared;
      leftmost = std::min(leftmost, x);
      const Pixel shown = frame.picture.At(x, y);
      if (!ShowsTexelUnder(shown, x, y, GetParam().type) && ++wrong <= 10) {
        ADD_FAILURE() << "at " << x << ", " << y << ": " << testing::PrintToString(shown);
      }
    }
  }
  if (wrong != 0) KeepForInspection(frame.picture, std::string("projected_") + GetParam().name);
  // Most of the panel is seen, and it runs out of the view on the left.
  EXPECT_GT(compared, 9'000);
  EXPECT_EQ(leftmost, 1);
  EXPECT_EQ(wrong, 0) << "of " << compared << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Angles, ProjectedPicture,
    testing::Values(PanelCase{.name = "TenDegrees", .degrees = 10},
                    PanelCase{.name = "ThirtyDegrees"},
                    PanelCase{.name = "FortyFiveDegrees", .degrees = 45},
                    PanelCase{.name = "SeventyDegrees", .degrees = 70},
                    PanelCase{.name = "EmptyRepeatWindow", .emptyRepeatWindow = true},
                    PanelCase{.name = "PlainPath", .type = RenderType::Shaded}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace loomcast
