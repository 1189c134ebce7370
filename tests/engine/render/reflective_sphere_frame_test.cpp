// A mirror-like sphere in a whole frame of the software renderer, reflecting an environment
// picture of six coloured walls round it: at every sphere pixel whose reflections lie well inside
// one wall, the frame shows that wall, worked out here from the pixel's eye ray, the sphere's own
// normal and the law of reflection. Seen from behind, the reflections cross the picture's seam in
// the middle of the sphere, and no stripe may show there. The same walls show when the picture is
// the part of a larger one that the material's window names in fractions, over which the
// reflections' angles are spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/texture/texture_edits.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/coloured_room.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/render/textured_sphere.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadius = 60;
constexpr PixelSize kPanoramaSize{512, 256};
/// Reflections this close to an edge between walls are not held to one wall: the sphere's faceted
/// normals and the picture's texels may take them across.
constexpr double kEdgeMarginDegrees = 3;
/// Nor this close to a pole, where a pixel's footprint spans every longitude and the picture's
/// tiling reaches over the pole into its far rows.
constexpr double kPoleMarginDegrees = 6;

/// A picture that holds the panorama in its middle, a margin of kPanoramaSize / 2 round it.
constexpr PixelSize kFramedSize{2 * kPanoramaSize.width, 2 * kPanoramaSize.height};
constexpr Pixel kMarginColour = Pixel::FromRgb(255, 0, 255);

/// The room as a longitude-latitude picture: longitude 0 along +z growing towards -x, latitude
/// from -y; its bottom row is the south. `framed`: in the middle of a picture of `kFramedSize`
/// whose margin shows no wall. The texel at column `c` and row `r`, rows as the picture stores
/// them, from the top.
Pixel RoomPanoramaTexel(int c, int r, bool framed) {
  const PixelSize size = framed ? kFramedSize : kPanoramaSize;
  const int left = framed ? kPanoramaSize.width / 2 : 0;
  const int bottom = framed ? kPanoramaSize.height / 2 : 0;
  const int line = size.height - 1 - r - bottom;
  const int column = c - left;
  if (column < 0 || column >= kPanoramaSize.width || line < 0 || line >= kPanoramaSize.height) {
    return kMarginColour;
  }
  const double longitude = (column + 0.5) / kPanoramaSize.width * 2 * kPi;
  const double latitude = (line + 0.5) / kPanoramaSize.height * kPi;
  return kRoomColours[WallSeenAlong(PanoramaDirection(longitude, latitude))];
}

ImageHandle AddRoomPanorama(bool framed = false) {
  const PixelSize size = framed ? kFramedSize : kPanoramaSize;
  auto picture = std::make_unique<Bitmap>(size, PixelCode::Argb32);
  std::vector<Pixel> row(static_cast<size_t>(size.width));
  for (int r = 0; r < size.height; ++r) {
    for (int c = 0; c < size.width; ++c)
      row[static_cast<size_t>(c)] = RoomPanoramaTexel(c, r, framed);
    picture->WriteRow(r, AsRowView(row), PixelCode::Argb32);
  }
  return GetImageRegistry().RegisterImage(std::move(picture));
}

/// The window, in fractions of the framed picture's last column and row, that holds its panorama.
std::array<int32_t, 4> FramedPanoramaWindow() {
  const auto fraction = [](int texel, int size) {
    return static_cast<int32_t>(std::lround(65535.0 * texel / (size - 1)));
  };
  const int left = kPanoramaSize.width / 2, bottom = kPanoramaSize.height / 2;
  return {fraction(left, kFramedSize.width), fraction(bottom, kFramedSize.height),
          fraction(left + kPanoramaSize.width - 1, kFramedSize.width),
          fraction(bottom + kPanoramaSize.height - 1, kFramedSize.height)};
}

/// A black smooth sphere round the origin, every face a layer of `material`; lit, or showing its
/// layers as they are.
ObjectId AddSphere(MaterialId material, bool lit) {
  const ObjectId sphere = AddTexturedSphere(kRadius, 48, 24, {material});
  ObjectRecord& record = GetSceneObject(sphere);
  record.shadingMode = ShadingMode::PerPixel;
  record.colour = ToSceneColour(kBlack);
  if (lit) {
    // No light but the reflection, which shines as a full highlight.
    record.highlightStrength = 1;
    record.highlightSize = 1;
  } else {
    record.flags.Set(ObjectFlag::Unlit);
  }
  UpdateObjectMaterialSummary(sphere);
  return sphere;
}

/// How far the renderer takes a sphere round the object: as many of its box's half diagonals as
/// the scene's reach says, 3 unless a file says otherwise.
double ReachOf(const ModelRecord& model, double factor = 3) {
  return factor * 0.5 * Length((model.maximum - model.minimum).As<double>());
}

/// Where each pixel's reflection off a sphere of `kRadius` round the origin meets the surroundings,
/// for the current camera, which stands at `eye` and looks at the centre. `reach`: how far the
/// renderer takes the sphere of the surroundings round the object.
struct SphereReflections {
  /// The world-space point of the plane through the origin facing the eye that projects to
  /// screen point (x, y), found from the projection of three of its points.
  Vec3d PointOnFocalPlane(double x, double y) const {
    const Vec3d forward = Normalized(-eye);
    const Vec3d side =
        Normalized(Cross(forward, std::abs(forward.y) < 0.9 ? Vec3d{0, 1, 0} : Vec3d{1, 0, 0}));
    const Vec3d up = Cross(side, forward);
    UpdateCameraMatrices();
    const Vec2 o = ProjectWorldPointToScreenFloat({});
    const Vec2 a = ProjectWorldPointToScreenFloat(side.As<float>());
    const Vec2 b = ProjectWorldPointToScreenFloat(up.As<float>());
    // (x, y) = o + s (a - o) + t (b - o), solved for s and t.
    const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
    const double det = ax * by - ay * bx;
    const double s = ((x - o.x) * by - (y - o.y) * bx) / det;
    const double t = (ax * (y - o.y) - ay * (x - o.x)) / det;
    return side * s + up * t;
  }

  /// Where the reflection seen through screen point (x, y) meets the environment, seen from the
  /// sphere's centre; nothing off the sphere or near its rim.
  std::optional<Vec3d> ReflectionAt(double x, double y) const {
    const Vec3d ray = Normalized(PointOnFocalPlane(x, y) - eye);
    // |eye + d ray| = radius, nearer root.
    const double b = Dot(eye, ray), c = Dot(eye, eye) - kRadius * kRadius;
    const double disc = b * b - c;
    if (disc <= 0) return std::nullopt;
    const Vec3d p = eye + ray * (-b - std::sqrt(disc));
    const Vec3d n = p / kRadius;
    const Vec3d toEye = -ray;
    if (Dot(n, toEye) < 0.3) return std::nullopt;
    const Vec3d r = n * (2 * Dot(toEye, n)) - toEye;
    // Along the reflection to the sphere of the surroundings, then seen from the centre.
    const double t = 1 + reach - Dot(p, r);
    return Normalized(p + r * t);
  }

  /// The wall that every reflection within a pixel of the pixel's centre meets well inside, or
  /// -1 where they meet more than one or come near an edge. `seam` tells whether they lie on both
  /// sides of the picture's seam behind the sphere (-z).
  int WallOfPixel(int column, int row, bool& seam) const {
    // Screen y grows upwards from the frame's bottom row.
    const int line = kTargetSize.height - 1 - row;
    int wall = -1;
    bool west = false, east = false;
    for (const double dy : {-1.0, 0.5, 2.0}) {
      for (const double dx : {-1.0, 0.5, 2.0}) {
        const std::optional<Vec3d> d = ReflectionAt(column + dx, line + dy);
        if (!d || DegreesFromAnEdge(*d) < kEdgeMarginDegrees ||
            std::abs(d->y) > std::cos(kPoleMarginDegrees * kPi / 180)) {
          return -1;
        }
        const int seen = WallSeenAlong(*d);
        if (wall >= 0 && seen != wall) return -1;
        wall = seen;
        if (d->z < 0) (d->x < 0 ? west : east) = true;
      }
    }
    seam = west && east;
    return wall;
  }

  Vec3d eye;
  double reach = 0;
};

struct Eye {
  const char* name;
  Vec3d position;  ///< Looking at the sphere's centre.
  bool lit = false;
  /// The environment is a room of the scene, which the sphere's own panorama is rendered from.
  bool room = false;
  /// The panorama is the part of a larger picture that the material's window keeps in fractions:
  /// the angles spread over that rectangle.
  bool rectangle = false;
  /// Textures are filtered over each pixel's footprint.
  bool filtered = false;
};
void PrintTo(const Eye& eye, std::ostream* out) { *out << eye.name; }

class ReflectiveSphereFrame : public DeviceTest, public testing::WithParamInterface<Eye> {
 protected:
  ReflectiveSphereFrame() {
    SetCameraLens(1);
    eye = GetParam().position;
    SetCameraEyeAndTarget({.eye = eye.As<float>(), .target = {}});
    // Aimed at the centre: turned round y, then up or down.
    const double distance = Length(eye);
    SetCameraOrientation({});
    RotateCameraAimAboutLine(std::atan2(eye.x, eye.z) * 180 / kPi, {}, {0, 1, 0});
    RotateCameraAimAboutLine(std::asin(-eye.y / distance) * 180 / kPi, {}, {1, 0, 0});
    UpdateCameraMatrices();
    MaterialRecord mirror{.mappingKind = MappingKind::EnvironmentSphere,
                          .amount = MaterialRecord::kFullAmount,
                          .tileWindow = {0, 0, 0xFFFF, 0xFFFF}};
    mirror.flags.Set(MaterialFlag::EnvironmentLayer);
    if (GetParam().room) {
      AddColouredRoom(900);
      SetNestedFrameRenderer(&nestedFrames);
      mirror.mappingKind = MappingKind::RenderedEnvironment;
      mirror.picture = GetImageRegistry().RegisterImage(
          std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
    } else if (GetParam().rectangle) {
      RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures, GetParam().filtered);
      mirror.picture = AddRoomPanorama(true);
      mirror.flags.Set(MaterialFlag::TextureTransform);
      mirror.tileWindow = FramedPanoramaWindow();
    } else {
      mirror.picture = AddRoomPanorama();
    }
    const MaterialId material = AddMaterial({}, mirror);
    sphere = AddSphere(material, GetParam().lit);
    if (GetParam().room) {
      // The sphere's panorama is rendered from its centre.
      MaterialRecord record = *ReadMaterialRecord(material);
      record.owner = sphere;
      EXPECT_TRUE(WriteMaterialRecord(material, record));
    }
    const ModelRecord model = *ReadModel(GetSceneObject(sphere).Model());
    reflections = {eye, ReachOf(model)};
  }
  ~ReflectiveSphereFrame() override {
    SetNestedFrameRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  ScanlineNestedFrames nestedFrames;
  ObjectId sphere;
  Vec3d eye;
  SphereReflections reflections;
};

TEST_P(ReflectiveSphereFrame, ShowsTheWallThatEachPixelsReflectionMeets) {
  const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(frame.report.result, RenderResult::Done);
  int checked = 0, acrossSeam = 0, wrong = 0;
  for (int row = 0; row < kTargetSize.height; ++row) {
    for (int column = 0; column < kTargetSize.width; ++column) {
      bool seam = false;
      const int wall = reflections.WallOfPixel(column, row, seam);
      if (wall < 0) continue;
      ++checked;
      acrossSeam += seam ? 1 : 0;
      const Pixel got = frame.picture.At(column, row);
      if (ColourDistance(got, kRoomColours[wall]) <= 2) continue;
      if (++wrong <= 10) {
        ADD_FAILURE() << column << ", " << row << (seam ? " across the seam" : "") << ": "
                      << testing::PrintToString(got) << " not "
                      << testing::PrintToString(kRoomColours[wall]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(checked, 2000);
  if (eye.z < 0) {
    EXPECT_GT(acrossSeam, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Eyes, ReflectiveSphereFrame,
    testing::Values(
        Eye{"Front", {0, 0, 600}}, Eye{"BehindLit", {0, 0, -600}, true},
        Eye{"AboveRightLit", {400, 200, 400}, true},
        Eye{"AboveRightInARoom", {400, 200, 400}, false, true},
        Eye{"FrontThroughARectangle", {0, 0, 600}, false, false, true},
        Eye{"AboveRightLitThroughARectangle", {400, 200, 400}, true, false, true},
        Eye{"AboveRightThroughARectangleFiltered", {400, 200, 400}, false, false, true, true}));

namespace sw = scene_writer;

using WrittenReflectiveSphere = WrittenSceneTest;

TEST_F(WrittenReflectiveSphere, ItsReflectionTakesTheShareOfTheAmbientLightThatItsLevelSays) {
  // A grey ball lit by white ambient light alone, reflecting a black room: its ambient colour
  // ((200 + 1) x 255) >> 8 = 200 keeps (256 - L) / 256 of itself for the reflection's level L,
  // the ball's highlight strength x 255, and the black reflection adds nothing: 200 x 129 / 256
  // = 100 for a strength of 0.5, 200 x 256 / 256 for none.
  for (const auto& [strength, expected] : {std::pair{0.5f, 100}, {0.0f, 200}}) {
    SetUpStage();
    ASSERT_TRUE(RegisterPaintedPicture("BLACK.TGA", {8, 8},
                                       [](int, int) { return Pixel::FromRgb(0, 0, 0); }));
    sw::Scene scene;
    scene.settings.ambient = {255, 255, 255};
    const sw::PictureNumber room = scene.AddPictureFile("BLACK.TGA");
    scene.AddMesh("Ball", sw::Sphere(kRadius, 48, 24))
        .Paint({200, 200, 200})
        .Highlight(strength, 1)
        .Layer({.picture = room, .reflection = sw::Reflection::SphereMap});
    ASSERT_TRUE(OpenScene(scene));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    ASSERT_EQ(frame.report.result, RenderResult::Done);
    for (const auto& [right, up] : {std::pair{0, 0}, {-20, 15}, {25, -10}}) {
      EXPECT_EQ(frame.picture.FromCentre(right, up).red, expected)
          << strength << " at " << right << ", " << up;
    }
  }
}

TEST_F(WrittenReflectiveSphere, TheFilesReachSetsHowFarRoundTheSphereItsReflectionsMeetTheRoom) {
  // The unlit black sphere of a scene file reflects the room's panorama. A reflection meets the
  // room where it leaves a sphere round the object as many of its box's half diagonals wide as the
  // file's reach says: the nearer that sphere, the more the reflection's point on the object
  // counts beside its direction. Each reach shows the walls that its own sphere gives. A sphere
  // map is a given picture, not one of the scene's rendered reflections: without those it shows
  // the same. A host that switches sphere maps off leaves the ball its own black.
  const Vec3d eye{0, 0, sw::kEyeDistance};
  std::vector<int> walls[4];
  const double factors[4] = {3, 0.75, 3, 3};
  for (int i = 0; i < 4; ++i) {
    SetUpStage();
    ASSERT_TRUE(RegisterPaintedPicture("ROOM.TGA", kPanoramaSize, [](int column, int row) {
      return RoomPanoramaTexel(column, row, false);
    }));
    sw::Scene scene;
    scene.settings.environmentReach = static_cast<float>(factors[i]);
    scene.settings.sceneReflections = i != 2;
    const sw::PictureNumber room = scene.AddPictureFile("ROOM.TGA");
    scene.AddMesh("Ball", sw::Sphere(kRadius, 48, 24))
        .Paint({0, 0, 0})
        .Unlit()
        .Layer({.picture = room, .reflection = sw::Reflection::SphereMap});
    ASSERT_TRUE(OpenScene(scene));
    RenderSettings().flags.Set(SceneRenderFlag::SphereMaps, i != 3);
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
    ASSERT_EQ(frame.report.result, RenderResult::Done);

    const ObjectId ball = FindObjectByName("Ball");
    ASSERT_TRUE(ball);
    const SphereReflections reflections{
        eye, ReachOf(*ReadModel(GetSceneObject(ball).Model()), factors[i])};
    int checked = 0, wrong = 0;
    for (int row = 0; row < kTargetSize.height; ++row) {
      for (int column = 0; column < kTargetSize.width; ++column) {
        bool seam = false;
        const int wall = reflections.WallOfPixel(column, row, seam);
        walls[i].push_back(wall);
        if (wall < 0) continue;
        ++checked;
        const Pixel got = frame.picture.At(column, row);
        const Pixel want = i == 3 ? Pixel::FromRgb(0, 0, 0) : kRoomColours[wall];
        if (ColourDistance(got, want) <= 2) continue;
        if (++wrong <= 10) {
          ADD_FAILURE() << "reach " << factors[i] << ", " << column << ", " << row << ": "
                        << testing::PrintToString(got) << " not " << testing::PrintToString(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << factors[i];
    EXPECT_GT(checked, 2000) << factors[i];
  }
  // Pixels where both reaches are sure of their walls, and the walls differ.
  int moved = 0;
  for (size_t p = 0; p < walls[0].size(); ++p) {
    moved += walls[0][p] >= 0 && walls[1][p] >= 0 && walls[0][p] != walls[1][p];
  }
  EXPECT_GT(moved, 300);
}

}  // namespace
}  // namespace loomcast
