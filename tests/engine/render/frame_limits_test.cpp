// The limits of a frame: the widest line, a full object table, and the edge crossings that one
// sub-line holds, past which the frame says so and still draws its other lines.
#include <gmock/gmock.h>

#include <numeric>
#include <set>
#include <vector>

#include "engine/render/frame_control.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/object_table.h"
#include "engine/shading/frame_state.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

constexpr std::array kShadedTypes{RenderType::Shaded, RenderType::FullQuality};

class FrameLimits : public DeviceTest {
 protected:
  static void UseFrameSize(PixelSize size) {
    SetViewportRect(Viewport::OfSize(size.width, size.height));
    UpdateProjection();
  }
};

TEST_F(FrameLimits, AFrameAsWideAsALineRendersAndAWiderOneIsRefused) {
  (void)AddPanels({{{-1e5f, -1e5f}, {1e5f, 1e5f}, ToSceneColour(kRed)}}, kRed);
  for (const RenderType type : kShadedTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    constexpr PixelSize kWidest{kMaxLineWidth, 48};
    UseFrameSize(kWidest);
    const SoftwareFrame widest = RenderSoftwareFrame(kWidest, type);
    EXPECT_EQ(widest.report.result, RenderResult::Done);
    for (int y = 0; y < kWidest.height; ++y) {
      EXPECT_THAT(widest.picture.At(0, y), IsColour(kRed));
      EXPECT_THAT(widest.picture.At(kWidest.width - 1, y), IsColour(kRed));
    }
    EXPECT_EQ(widest.picture.Count(kRed), kWidest.width * kWidest.height);

    constexpr PixelSize kTooWide{kMaxLineWidth + 1, 48};
    UseFrameSize(kTooWide);
    const SoftwareFrame tooWide = RenderSoftwareFrame(kTooWide, type);
    EXPECT_EQ(tooWide.report.result, RenderResult::SetupFailed);
    EXPECT_EQ(tooWide.picture.Count(kRed), 0);
  }
}

/// Object i's colour: 64 levels of red and green and 8 of blue, far enough apart to be told back.
Pixel ColourOf(int i) { return Pixel::FromRgb(4 * (i % 64), 4 * (i / 64 % 64), 32 * (i / 4096)); }
int IndexOf(Pixel colour) {
  const auto step = [](int level, int size) { return (level + size / 2) / size; };
  return step(colour.red, 4) + 64 * step(colour.green, 4) + 4096 * step(colour.blue, 32);
}

TEST_F(FrameLimits, AFullObjectTableRendersEveryObject) {
  // One unit of the plane z = 0 is 6.4 pixels; each object is a square of 0.6 units in a cell of
  // about one unit, in rows from the top left.
  constexpr PixelSize kSize{1280, 960};
  constexpr int kColumns = 192, kRows = 171;
  UseFrameSize(kSize);
  const ObjectId first = AddPanels({{{-0.3f, -0.3f}, {0.3f, 0.3f}}});
  const uint16_t model = GetSceneObject(first).Model().Index();
  std::vector<ObjectId> meshes{first};
  while (const ObjectId object = CreateSceneObject(model)) {
    meshes.push_back(object);
    ASSERT_LE(std::ssize(meshes), kMaxObjects);
  }
  ASSERT_EQ(ObjectCount(), kMaxObjects);
  ASSERT_LE(meshes.size(), static_cast<size_t>(kColumns * kRows));
  for (size_t i = 0; i < meshes.size(); ++i) {
    ObjectRecord& record = GetSceneObject(meshes[i]);
    record.flags = GetSceneObject(first).flags;
    record.highlightStrength = 0;
    record.colour = ToSceneColour(ColourOf(static_cast<int>(i)));
    record.matrix = {};
    const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
    record.matrix.Translate(-99.5 + column * (199.0 / (kColumns - 1)),
                            74.5 - row * (149.0 / (kRows - 1)), 0);
  }

  for (const RenderType type : kShadedTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    const SoftwareFrame frame = RenderSoftwareFrame(kSize, type);
    ASSERT_EQ(frame.report.result, RenderResult::Done);
    // An object counts where a pixel and its four neighbours show its colour.
    std::set<int> seen;
    const Frame& p = frame.picture;
    for (int y = 1; y + 1 < kSize.height; ++y) {
      for (int x = 1; x + 1 < kSize.width; ++x) {
        const Pixel centre = p.At(x, y);
        if (ColourDistance(centre, p.At(x - 1, y)) > 1 ||
            ColourDistance(centre, p.At(x + 1, y)) > 1 ||
            ColourDistance(centre, p.At(x, y - 1)) > 1 ||
            ColourDistance(centre, p.At(x, y + 1)) > 1 ||
            ColourDistance(centre, kBackdropColour) <= 1) {
          continue;
        }
        seen.insert(IndexOf(centre));
      }
    }
    EXPECT_EQ(seen.size(), meshes.size());
    EXPECT_EQ(*seen.rbegin(), static_cast<int>(meshes.size()) - 1);
  }
}

constexpr Pixel kCombColour = Pixel::FromRgb(250, 200, 40);
constexpr Pixel kAboveColour = Pixel::FromRgb(40, 220, 90);
constexpr Pixel kBelowColour = Pixel::FromRgb(200, 40, 220);

/// One polygon: a bar over y in [-10, 10] with `notches` notches, 1.5 units wide and 3 apart, cut
/// down from its top to y = 0.25. That height lies between the centres of two sub-lines, so on
/// the line that holds it the upper sub-lines cross the bar's sides and both sides of every notch,
/// and the lower ones only the bar's sides: the crossings cannot pair up before the bar's far
/// side, and those sub-lines hold 2 + 2 x `notches` of them. A panel above and a panel below.
ObjectId AddCombBetweenPanels(int notches) {
  (void)AddPanels({{{-60, 30}, {60, 60}}}, kAboveColour);
  (void)AddPanels({{{-60, -60}, {60, -30}}}, kBelowColour);
  constexpr float kLeft = -98, kBottom = -10, kTop = 10, kNotchBottom = 0.25f;
  const float right = kLeft + 3.0f * notches + 1.5f;
  // Anticlockwise, seen from the eye.
  std::vector<Vec3> outline{{kLeft, kBottom}, {right, kBottom}, {right, kTop}};
  for (int i = notches - 1; i >= 0; --i) {
    const float notchLeft = kLeft + 1.5f + 3.0f * i, notchRight = notchLeft + 1.5f;
    for (const Vec3 corner : {Vec3{notchRight, kTop}, Vec3{notchRight, kNotchBottom},
                              Vec3{notchLeft, kNotchBottom}, Vec3{notchLeft, kTop}}) {
      outline.push_back(corner);
    }
  }
  outline.push_back({kLeft, kTop});
  std::vector<int> corners(outline.size());
  std::iota(corners.begin(), corners.end(), 0);
  const ObjectId comb = AddMesh(outline, {corners});
  ObjectRecord& record = GetSceneObject(comb);
  record.colour = ToSceneColour(kCombColour);
  record.highlightStrength = 0;
  record.flags.Set(ObjectFlag::Unlit);
  return comb;
}

/// Runs of the comb's colour along the row one unit above y = 0.25, through the notches.
int CountTeeth(const Frame& frame) {
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < frame.size.width; ++x) {
    const bool tooth =
        ColourDistance(frame.FromCentre(x - frame.size.width / 2, 1), kCombColour) <= 40;
    runs += tooth && !inside;
    inside = tooth;
  }
  return runs;
}

// Only the A-buffer's coverage counts crossings; the plain path draws the whole comb.
TEST_F(FrameLimits, ASubLineHoldsAsManyCrossingsAsItMayAndOneMoreFailsOnlyItsLines) {
  constexpr int kMostNotches = (kMaxCrossingsPerSubLine - 2) / 2;
  for (const auto& [type, pastTheLimit] :
       {std::pair{RenderType::FullQuality, RenderResult::TooManyCrossings},
        std::pair{RenderType::Shaded, RenderResult::Done}}) {
    SCOPED_TRACE(static_cast<int>(type));
    SetUpStage();
    (void)AddCombBetweenPanels(kMostNotches + 1);
    const SoftwareFrame tooMany = RenderSoftwareFrame(kTargetSize, type);
    EXPECT_EQ(tooMany.report.result, pastTheLimit);
    // The other lines are drawn all the same, the comb's included.
    EXPECT_THAT(tooMany.picture.FromCentre(0, 45), IsColour(kAboveColour));
    EXPECT_THAT(tooMany.picture.FromCentre(0, -45), IsColour(kBelowColour));
    EXPECT_THAT(tooMany.picture.FromCentre(0, -5), IsColour(kCombColour));
    EXPECT_EQ(CountTeeth(tooMany.picture), kMostNotches + 2);

    // One notch fewer fits, and the frame after the failure is whole.
    SetUpStage();
    (void)AddCombBetweenPanels(kMostNotches);
    const SoftwareFrame most = RenderSoftwareFrame(kTargetSize, type);
    EXPECT_EQ(most.report.result, RenderResult::Done);
    EXPECT_EQ(CountTeeth(most.picture), kMostNotches + 1);
    EXPECT_THAT(most.picture.FromCentre(0, 45), IsColour(kAboveColour));
    EXPECT_THAT(most.picture.FromCentre(0, -45), IsColour(kBelowColour));
  }
}

}  // namespace
}  // namespace loomcast
