// The shadow planes of a scene file: the file's "ShadFlor" or "ShadWall" mesh turns into the
// setting, which a full-quality frame builds as a plane that shows the shadows on it. An object of
// the user's that bears the plane's name stands in for the plane, and no frame takes it away.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/shadow_planes.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

enum class Plane { Floor, Wall };

struct GroupCase {
  const char* name;
  const char* groupName;
  bool planeBuilt;
  Plane plane = Plane::Floor;
};
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class WrittenShadowFloor : public DeviceTest, public testing::WithParamInterface<GroupCase> {
 protected:
  ~WrittenShadowFloor() override { SetRenderType(RenderType::Wireframe); }
};

TEST_P(WrittenShadowFloor, IsBuiltUnlessAnObjectOfItsNameStandsForIt) {
  // The file's plane mesh, then a group of the user's with a mesh in it, out of the view; an
  // unlit box over the floor and before the wall under a lamp that casts shadows, before a
  // backdrop of a colour that nothing in the view is darker than but a shadow.
  constexpr Pixel kBackdrop = Pixel::FromRgb(40, 60, 80);
  const bool wall = GetParam().plane == Plane::Wall;
  const std::string_view planeName = wall ? kShadowWallName : kShadowFloorName;
  sw::Scene scene;
  scene.settings.background = {kBackdrop.red, kBackdrop.green, kBackdrop.blue};
  if (wall) {
    scene.AddMesh(std::string(planeName), {{{-1, 0, -90}, {1, 0, -90}, {1, 1, -90}, {-1, 1, -90}},
                                           {{{{0}, {1}, {2}, {3}}}}});
  } else {
    scene.AddMesh(std::string(planeName),
                  {{{0, -60, 0}, {1, -60, 0}, {0, -60, 1}}, {{{{0}, {1}, {2}}}}});
  }
  scene.AddGroup(GetParam().groupName).AddMesh("Kid", sw::Box(10, 10, 10)).At({1000, 0, 0});
  scene.AddMesh("Box", sw::Box(30, 30, 30)).Paint({200, 200, 40}).Unlit().At({0, -30, 0});
  // Above the box for the floor; before it and to the right for the wall.
  const Vec3 lamp = wall ? Vec3{30, 20, 200} : Vec3{30, 140, 10};
  scene.AddLight("Lamp", {.position = lamp, .castsShadows = true});
  ASSERT_TRUE(OpenScene(scene));
  const ShadowPlaneSettings& planes = RenderSettings().shadowPlanes;
  ASSERT_TRUE(wall ? planes.wallOn : planes.floorOn);

  const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(frame.redraw, RedrawResult::Done);
  const auto shadowed = std::ranges::count_if(frame.picture.pixels,
                                              [&](Pixel p) { return p.red < kBackdrop.red - 4; });
  if (GetParam().planeBuilt) {
    EXPECT_GT(shadowed, 100);
  } else {
    EXPECT_EQ(shadowed, 0);
  }
  // The group and its mesh are the user's, and stay.
  EXPECT_TRUE(FindObjectByName(GetParam().groupName));
  EXPECT_TRUE(FindObjectByName("Kid"));
  EXPECT_EQ(FindObjectByName(planeName) != ObjectId{}, !GetParam().planeBuilt);
}

INSTANTIATE_TEST_SUITE_P(Groups, WrittenShadowFloor,
                         testing::Values(GroupCase{"GroupOfTheFloorsName", "ShadFlor", false},
                                         GroupCase{"GroupOfAnotherName", "Stand", true},
                                         GroupCase{"GroupOfTheWallsName", "ShadWall", false,
                                                   Plane::Wall},
                                         GroupCase{"WallBesideAGroup", "Stand", true, Plane::Wall}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace loomcast
