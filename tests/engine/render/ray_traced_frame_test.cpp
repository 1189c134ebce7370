// A glass object through the whole software renderer: its faces are drawn as triangles that the
// tracer follows into the object, so the frame shows its environment picture through the glass;
// and a frame that fails while tracing, at any allocation or poll, gives everything back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/pool_table.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/chequerboard.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{96, 72};

/// How many of the 1,024 pool slots can be had now.
size_t FreePoolSlots() {
  std::vector<PoolHandle> taken;
  for (size_t i = 0; i < kPoolSlotCount; ++i) {
    const std::optional<PoolHandle> pool = PoolAllocate(1, 4);
    if (!pool) break;
    taken.push_back(*pool);
  }
  for (PoolHandle& pool : taken) PoolFree(pool);
  return taken.size();
}

/// A face of the meshes built here: its corners' vertices with their picture coordinates (0..1,
/// one per corner, or none), the run of the model's slots it carries, and its own colour.
struct LayeredFace {
  std::vector<int> vertices;
  std::vector<Vec2> coordinates;
  uint16_t firstSlot = 0;
  uint16_t slotCount = 0;
  SceneColour colour;
  bool hole = false;  ///< A hole of the face before it, run the other way round.
};

/// A lit mesh of flat faces shaded per pixel, whose faces carry runs of `slots`; every layer of a
/// corner takes the corner's coordinates, as a scene file lays them out.
ObjectId AddLayeredMesh(const std::vector<Vec3>& vertices, const std::vector<LayeredFace>& faces,
                        const std::vector<MaterialId>& slots) {
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<TextureCoordRecord> coordinates;
  for (const LayeredFace& face : faces) {
    PolygonRecord& polygon = polygons.emplace_back(PolygonRecord{
        .cornerCount = static_cast<uint16_t>(face.vertices.size()),
        .firstSlot = face.firstSlot,
        .slotCount = face.slotCount,
        .colour = face.colour,
    });
    polygon.flags.Set({PolygonFlag::OwnColour, PolygonFlag::Flat});
    if (face.hole) polygon.flags.Set({PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
    for (size_t c = 0; c < face.vertices.size(); ++c) {
      corners.push_back({.vertex = static_cast<uint16_t>(face.vertices[c]),
                         .firstTextureCoord = static_cast<uint32_t>(coordinates.size())});
      const Vec2 uv = c < face.coordinates.size() ? face.coordinates[c] : Vec2{};
      for (uint16_t layer = 0; layer < face.slotCount; ++layer) {
        coordinates.push_back(TextureCoordRecord::FromVec3({uv.x, uv.y, 0}));
      }
    }
  }
  const std::vector<MaterialSlot> slotRun(slots.begin(), slots.end());
  for (const MaterialId material : slots) ChangeMaterialUse(material, UseChange::Add);
  const ModelId model = AppendModel({}, {polygons, corners, vertices, coordinates, slotRun});
  EXPECT_TRUE(model);
  ComputeModelBounds(model);
  const ObjectId object = CreateSceneObject(model.Index());
  ObjectRecord& record = GetSceneObject(object);
  record.shadingMode = ShadingMode::PerPixel;
  record.flags.Set(ObjectFlag::PolygonColours);
  return object;
}

/// Glass that bends by `index` and sees `surroundings` where the rays leave it.
MaterialId AddGlassMaterial(ImageHandle surroundings, float index) {
  MaterialRecord material{.picture = surroundings, .mappingKind = MappingKind::EnvironmentSphere};
  material.refractionIndex = index;
  material.flags.Set(MaterialFlag::RayTraced);
  return AddMaterial({}, material);
}

/// The faces of a box of `GetBoxCorners`, opposite faces in pairs: 0 and 1 are its z faces.
constexpr std::array<std::array<int, 4>, 6> kBoxFaces{
    {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}}};

class RayTracedFrameTest : public DeviceTest {
 protected:
  RayTracedFrameTest() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
    RenderSettings().flags.Set(SceneRenderFlag::Materials);
    GetSceneObject(kAmbientObject).colour = ToSceneColour(Pixel::FromRgb(40, 40, 40));
  }

  /// A glass box turned towards the camera, seeing a picture of coloured stripes; or a mesh of
  /// `extra` faces of glass. Its colour has the given transparency.
  ObjectId AddGlass(std::vector<Vec3> extraVertices = {}, std::vector<std::vector<int>> extra = {},
                    uint8_t transparency = 255) {
    const ImageHandle stripes = AddPicture({kRed, kGreen, kBlue, kYellow}, {64, 32});
    const MaterialId material = AddGlassMaterial(stripes, 1.5f);
    const SceneColour clear = ToSceneColour(Pixel::FromRgb(200, 220, 255), transparency);
    std::vector<LayeredFace> faces;
    if (extra.empty()) {
      const auto corners = GetBoxCorners({{-30, -30, -30}, {30, 30, 30}});
      extraVertices.assign(corners.begin(), corners.end());
      for (const auto& face : kBoxFaces) extra.emplace_back(face.begin(), face.end());
    }
    for (std::vector<int>& face : extra) {
      faces.push_back({.vertices = std::move(face), .slotCount = 1, .colour = clear});
    }
    glass = AddLayeredMesh(extraVertices, faces, {material});
    ObjectRecord& record = GetSceneObject(glass);
    record.highlightStrength = 0.5f;
    record.matrix.RotateY(35);
    record.matrix.RotateX(25);
    freeSlots = FreePoolSlots();
    return glass;
  }

  ObjectId glass;
  size_t freeSlots = 0;
};

TEST_F(RayTracedFrameTest, AGlassBoxShowsItsEnvironmentThroughIt) {
  AddGlass();
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  ASSERT_EQ(frame.report.result, RenderResult::Done);
  // The middle of the frame is glass, and what it shows comes from the stripes.
  int coloured = 0;
  for (int y = kSize.height / 3; y < 2 * kSize.height / 3; ++y) {
    for (int x = kSize.width / 3; x < 2 * kSize.width / 3; ++x) {
      const Pixel p = frame.picture.At(x, y);
      coloured += std::max({p.red, p.green, p.blue}) > 100;
    }
  }
  EXPECT_GT(coloured, kSize.width * kSize.height / 9 / 2);
  EXPECT_TRUE(FreePoolSlots() == freeSlots);
}

TEST_F(RayTracedFrameTest, ALampOnTheGlassNeverDarkensWhatShowsThroughIt) {
  // Glass keeps a share of its own lit colour, and what shows through it fills the room that this
  // share leaves below full brightness: light falling on the glass can only brighten it.
  AddGlass({}, {}, 200);
  const Frame unlit = RenderSoftwareFrame(kSize, RenderType::FullQuality).picture;
  (void)AddLight({.localPosition = {-150, 160, 300}, .kind = LightKind::Distant});
  const SoftwareFrame lit = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  ASSERT_EQ(lit.report.result, RenderResult::Done);
  int darker = 0, brighter = 0;
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      const Pixel a = unlit.At(x, y), b = lit.picture.At(x, y);
      darker += b.red + 2 < a.red || b.green + 2 < a.green || b.blue + 2 < a.blue;
      brighter += b.red + b.green + b.blue > a.red + a.green + a.blue + 6;
    }
  }
  EXPECT_EQ(darker, 0);
  EXPECT_GT(brighter, 0);
}

/// A frame, and whether it told its host that it failed.
struct Outcome {
  SoftwareFrame frame;
  bool failed = false;
};

Outcome RenderAndSee() {
  Outcome outcome{RenderSoftwareFrame(kSize, RenderType::FullQuality)};
  outcome.failed = EngineStopFlag::IsRaised() || outcome.frame.report.result != RenderResult::Done;
  return outcome;
}

TEST_F(RayTracedFrameTest, EveryFailedAllocationFailsTheFrameAndGivesEverythingBack) {
  AddGlass();
  const Frame whole = RenderSoftwareFrame(kSize, RenderType::FullQuality).picture;
  const int runs = FailEachAllocation(
      [] {}, RenderAndSee,
      [&](const Outcome& outcome) {
        EXPECT_TRUE(outcome.failed || outcome.frame.picture.pixels == whole.pixels);
        EXPECT_EQ(FreePoolSlots(), freeSlots);
      });
  EXPECT_GT(runs, 3);
  EXPECT_TRUE(RenderSoftwareFrame(kSize, RenderType::FullQuality).picture.pixels == whole.pixels);
}

TEST_F(RayTracedFrameTest, AnAbortAtAnyPollGivesEverythingBack) {
  AddGlass();
  for (int nth = 1;; ++nth) {
    ASSERT_LE(nth, kMaxFailureRuns) << "every run met an abort";
    Outcome outcome;
    {
      const ScopedAbortAtPoll abort(nth);
      outcome = RenderAndSee();
      if (!abort.HasAborted()) break;
    }
    EXPECT_TRUE(outcome.failed) << nth;
    EXPECT_EQ(FreePoolSlots(), freeSlots) << nth;
  }
  EngineStopFlag::Clear();
}

TEST_F(RayTracedFrameTest, AnAbortWhileAGlassFaceOfManyCornersIsSplitReportsAnAbort) {
  // A disc of glass with enough corners that splitting it polls the stop flag. A frame stopped
  // there was stopped by its host, not failed by its scene; one stopped at a later poll may still
  // finish, and the host sees the raised flag.
  constexpr int kCorners = 4096;
  std::vector<Vec3> disc;
  std::vector<int> face;
  for (int k = 0; k < kCorners; ++k) {
    const double angle = 2 * kPi * k / kCorners;
    disc.push_back({float(40 * std::cos(angle)), float(40 * std::sin(angle)), 0});
    face.push_back(k);
  }
  AddGlass(disc, {face});
  int reportedAborts = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LE(nth, kMaxFailureRuns) << "every run met an abort";
    SoftwareFrame frame;
    {
      const ScopedAbortAtPoll abort(nth);
      frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
      if (!abort.HasAborted()) break;
    }
    reportedAborts += frame.report.result == RenderResult::Aborted;
    EXPECT_NE(frame.report.result, RenderResult::SetupFailed) << nth;
    EXPECT_EQ(FreePoolSlots(), freeSlots) << nth;
  }
  EXPECT_GT(reportedAborts, 0);
  EngineStopFlag::Clear();
}

TEST_F(RayTracedFrameTest, AFaceThatCannotBeSplitFailsTheFrameAndGivesEverythingBack) {
  // A pentagon with a repeated corner cannot be triangulated.
  AddGlass({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {0, 40, 0}, {-30, 30, 0}},
           {{0, 1, 2, 2, 3, 4}});
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  EXPECT_NE(frame.report.result, RenderResult::Done);
  EXPECT_TRUE(FreePoolSlots() == freeSlots);
}

TEST_F(RayTracedFrameTest, AHoleThatTouchesItsOutlineAtAPointRenders) {
  // As an imported picture whose outline runs through one point twice comes in: an outline and a
  // hole, with a corner of each at that point.
  const ImageHandle stripes = AddPicture({kRed, kGreen, kBlue, kYellow}, {64, 32});
  const MaterialId material = AddGlassMaterial(stripes, 1.5f);
  const SceneColour clear = ToSceneColour(Pixel::FromRgb(200, 220, 255), 255);
  const std::vector<Vec3> vertices{{-30, -30, 0}, {0, -30, 0}, {30, -30, 0}, {30, 30, 0},
                                   {-30, 30, 0},  {0, -30, 0}, {-10, 0, 0},  {10, 0, 0}};
  const ObjectId touching =
      AddLayeredMesh(vertices,
                     {{.vertices = {0, 1, 2, 3, 4}, .slotCount = 1, .colour = clear},
                      {.vertices = {5, 6, 7}, .slotCount = 1, .colour = clear, .hole = true}},
                     {material});
  GetSceneObject(touching).matrix.RotateX(25);
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  EXPECT_EQ(frame.report.result, RenderResult::Done);
  // The background shows through the hole, just above the point, and the glass round it.
  const Pixel background = frame.picture.At(0, 0);
  EXPECT_LE(ColourDistance(frame.picture.FromCentre(-1, -5), background), 3);
  EXPECT_GT(ColourDistance(frame.picture.FromCentre(-11, 8), background), 30);
  EXPECT_GT(ColourDistance(frame.picture.FromCentre(-9, -5), background), 30);
}

// A chequerboard panel behind a tilted glass slab, all one object, since rays see only their own
// object. Where the eye sees the board beside the slab, the board's scan polygons show their
// picture as the homography of the board's projected corners gives; through the slab the traced
// rays find the board where Snell's law bends them, and the hit is textured from the board's
// corner coordinates. Both sides of the slab are parallel, so the board is seen shifted sideways.
class LayeredGlassFrame : public DeviceTest {
 protected:
  static constexpr PixelSize kBoard{128, 96};
  static constexpr float kPanelZ = -90;
  static constexpr Vec2 kPanelHalf{100, 75};

  /// A new stage holding the slab and the board.
  void SetUpSlabAndBoard(float index) {
    SetUpStage();
    Flags<SceneRenderFlag>& flags = RenderSettings().flags;
    flags.Set({SceneRenderFlag::Materials, SceneRenderFlag::Textures, SceneRenderFlag::SphereMaps});
    // Surfaces trace at their own quality: deep enough for four levels.
    flags.Set(SceneRenderFlag::FilteredTextures);
    // White ambient light gives every surface its own colour; the glass is black and clear, so
    // that all it shows is what it lets through.
    GetSceneObject(kAmbientObject).colour = ToSceneColour(kWhite);
    slabFaces.clear();

    MaterialRecord board{.picture = AddChequerboard(kBoard), .colourMap = ColourMap::Colour};
    board.tileWindow = {0, 0, 0xFFFF, 0xFFFF};
    MaterialRecord glassRecord{.picture = AddPicture(),
                               .mappingKind = MappingKind::EnvironmentSphere};
    glassRecord.refractionIndex = index;
    glassRecord.flags.Set(MaterialFlag::RayTraced);
    glassRecord.samplingDepth = 2;
    // Layers go in descending order of their materials' numbers: the board's comes first, and
    // colours the face.
    const MaterialId glassMaterial = AddMaterial({}, glassRecord);
    const std::vector<MaterialId> slots{AddMaterial({}, board), glassMaterial};

    // The slab: 120 x 90 and 60 thick, turned about the vertical axis.
    std::vector<Vec3> vertices;
    Matrix4 turn;
    turn.RotateY(40);
    for (const Vec3 corner : GetBoxCorners({{-60, -45, -30}, {60, 45, 30}})) {
      vertices.push_back(turn.TransformPoint(corner) + Vec3{0, 0, -25});
    }
    std::vector<LayeredFace> faces;
    for (const auto& face : kBoxFaces) {
      faces.push_back({.vertices = {face.begin(), face.end()},
                       .firstSlot = 1,
                       .slotCount = 1,
                       .colour = ToSceneColour(kBlack, 255)});
    }
    // The board carries its picture and the glass.
    const auto first = static_cast<int>(vertices.size());
    for (const Vec2 unit : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
      vertices.push_back(
          {(2 * unit.x - 1) * kPanelHalf.x, (2 * unit.y - 1) * kPanelHalf.y, kPanelZ});
    }
    faces.push_back({.vertices = {first, first + 1, first + 2, first + 3},
                     .coordinates = {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                     .firstSlot = 0,
                     .slotCount = 2,
                     .colour = ToSceneColour(kWhite)});
    object = AddLayeredMesh(vertices, faces, slots);
    GetSceneObject(object).highlightStrength = 0;
    for (const std::array<int, 4>& face : kBoxFaces) {
      slabFaces.push_back(RectangleOf(vertices[face[0]], vertices[face[1]], vertices[face[3]]));
    }
    panel = RectangleOf(vertices[first], vertices[first + 1], vertices[first + 3]);
  }

  /// A parallelogram of the view, from its corner along two edges.
  struct Rectangle {
    Vec3d corner, along, up;
  };
  struct RectangleHit {
    double t = 0;
    Vec2d at;  ///< 0..1 along each edge.
  };

  Rectangle RectangleOf(Vec3 corner, Vec3 alongEnd, Vec3 upEnd) const {
    const Vec3d c = ToView(corner);
    return {c, ToView(alongEnd) - c, ToView(upEnd) - c};
  }
  Vec3d ToView(Vec3 point) const {
    return WorldToCameraPoint(GetWorldMatrix(object).TransformPoint(point)).As<double>();
  }

  static std::optional<RectangleHit> Hit(const Rectangle& r, Vec3d origin, Vec3d direction) {
    const Vec3d n = Cross(r.along, r.up);
    const double along = Dot(n, direction);
    if (along == 0) return std::nullopt;
    const double t = Dot(n, r.corner - origin) / along;
    if (t <= 1e-9) return std::nullopt;
    // The point's coordinates on the two edges, from their Gram matrix.
    const Vec3d p = origin + direction * t - r.corner;
    const double aa = Dot(r.along, r.along), ab = Dot(r.along, r.up), bb = Dot(r.up, r.up);
    const double pa = Dot(p, r.along), pb = Dot(p, r.up), det = aa * bb - ab * ab;
    const Vec2d at{(pa * bb - pb * ab) / det, (pb * aa - pa * ab) / det};
    if (at.x < 0 || at.x > 1 || at.y < 0 || at.y > 1) return std::nullopt;
    return RectangleHit{t, at};
  }

  /// Snell's law for a unit direction at a surface of normal `n` (either side), going from index
  /// `from` into index `to`; nothing beyond the critical angle.
  static std::optional<Vec3d> Refract(Vec3d d, Vec3d n, double from, double to) {
    n = Normalized(n);
    double cosIn = -Dot(n, d);
    if (cosIn < 0) {
      n = -n;
      cosIn = -cosIn;
    }
    const double ratio = from / to;
    const double k = 1 - ratio * ratio * (1 - cosIn * cosIn);
    if (k < 0) return std::nullopt;
    return Normalized(d * ratio + n * (ratio * cosIn - std::sqrt(k)));
  }

  /// Where the eye's ray through a screen point (pixels from the top left) meets the board after
  /// entering the slab's near face and leaving by its far one, in texels from the board's top
  /// left; nothing when it misses the board or passes the slab any other way.
  std::optional<Vec2d> TexelThroughSlab(Vec2d pixel, double index) const {
    const Vec3d towards =
        UnprojectScreenPoint(pixel.x, kTargetSize.height - pixel.y, 100).As<double>();
    const Vec3d d = Normalized(towards);
    std::optional<RectangleHit> entry;
    size_t entered = 0;
    for (size_t f = 0; f < slabFaces.size(); ++f) {
      const std::optional<RectangleHit> hit = Hit(slabFaces[f], {}, d);
      if (hit && (!entry || hit->t < entry->t)) entry = hit, entered = f;
    }
    if (!entry || entered > 1) return std::nullopt;
    const Rectangle& near = slabFaces[entered];
    const Rectangle& far = slabFaces[entered ^ 1];
    const Vec3d inPoint = d * entry->t;
    const std::optional<Vec3d> inside = Refract(d, Cross(near.along, near.up), 1, index);
    const std::optional<RectangleHit> exit = Hit(far, inPoint, *inside);
    if (!exit) return std::nullopt;
    const Vec3d outPoint = inPoint + *inside * exit->t;
    const std::optional<Vec3d> out = Refract(*inside, Cross(far.along, far.up), index, 1);
    if (!out) return std::nullopt;
    const std::optional<RectangleHit> onBoard = Hit(panel, outPoint, *out);
    if (!onBoard) return std::nullopt;
    return Vec2d{onBoard->at.x * kBoard.width, (1 - onBoard->at.y) * kBoard.height};
  }

  /// Whether the eye's ray through the screen point meets no face of the slab.
  bool MissesSlab(Vec2d pixel) const {
    const Vec3d towards =
        UnprojectScreenPoint(pixel.x, kTargetSize.height - pixel.y, 100).As<double>();
    return std::ranges::none_of(slabFaces, [&](const Rectangle& face) {
      return Hit(face, {}, Normalized(towards)).has_value();
    });
  }

  /// The board's square under every point, when they all lie on one square well inside the
  /// board, a texel away from its edges.
  static std::optional<bool> OneSquare(std::span<const std::optional<Vec2d>> texels) {
    std::optional<bool> light;
    for (const std::optional<Vec2d>& texel : texels) {
      if (!texel) return std::nullopt;
      for (const double dx : {-1.0, 1.0}) {
        for (const double dy : {-1.0, 1.0}) {
          const Vec2d p{texel->x + dx, texel->y + dy};
          if (p.x < 0 || p.y < 0 || p.x >= kBoard.width || p.y >= kBoard.height)
            return std::nullopt;
          const bool here = ChequerLightAt(p.x, p.y);
          if (light && *light != here) return std::nullopt;
          light = here;
        }
      }
    }
    return light;
  }

  ObjectId object;
  std::vector<Rectangle> slabFaces;
  Rectangle panel;
};

TEST_F(LayeredGlassFrame, ABoardShowsBesideAndThroughTheSlabWhereTheRaysFindIt) {
  for (const double index : {1.0, 1.5}) {
    SetUpSlabAndBoard(static_cast<float>(index));
    const SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
    ASSERT_EQ(frame.report.result, RenderResult::Done);

    // The board's corners on screen and in the picture: its lower left holds the last row.
    std::array<Vec2d, 4> screen;
    const std::array<Vec3d, 4> corners{panel.corner, panel.corner + panel.along,
                                       panel.corner + panel.along + panel.up,
                                       panel.corner + panel.up};
    for (size_t i = 0; i < 4; ++i) {
      const Vec2 s = ProjectViewPointToScreenFloat(corners[i].As<float>());
      screen[i] = {s.x, kTargetSize.height - s.y};
    }
    const double w = kBoard.width, h = kBoard.height;
    const Homography toTexels(screen, {Vec2d{0, h}, Vec2d{w, h}, Vec2d{w, 0}, Vec2d{0, 0}});

    int beside = 0, through = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kTargetSize.height; ++y) {
      for (int x = 0; x < kTargetSize.width; ++x) {
        // The pixel's centre and corners.
        std::array<Vec2d, 5> points{Vec2d{x + 0.5, y + 0.5}, Vec2d{x + 0.0, y + 0.0},
                                    Vec2d{x + 1.0, y + 0.0}, Vec2d{x + 0.0, y + 1.0},
                                    Vec2d{x + 1.0, y + 1.0}};
        std::array<std::optional<Vec2d>, 5> texels;
        const bool direct = std::ranges::all_of(points, [&](Vec2d p) { return MissesSlab(p); });
        for (size_t i = 0; i < points.size(); ++i) {
          texels[i] =
              direct ? std::optional(toTexels(points[i])) : TexelThroughSlab(points[i], index);
        }
        const std::optional<bool> light = OneSquare(texels);
        if (!light) continue;
        ++(direct ? beside : through);
        const Pixel seen = frame.picture.At(x, y);
        if (ColourDistance(seen, *light ? kChequerLight : kChequerDark) <= 3) continue;
        if (wrong++ == 0) {
          first = std::string(direct ? "beside" : "through") + " pixel (" + std::to_string(x) +
                  ", " + std::to_string(y) + ") at texel (" + std::to_string(texels[0]->x) + ", " +
                  std::to_string(texels[0]->y) + ") shows " + std::to_string(seen.red) + " " +
                  std::to_string(seen.green) + " " + std::to_string(seen.blue);
        }
      }
    }
    EXPECT_GT(beside, 1000) << index;
    EXPECT_GT(through, 600) << index;
    EXPECT_EQ(wrong, 0) << "index " << index << ": " << wrong << " of " << beside + through
                        << ", first " << first;
  }
}

}  // namespace
}  // namespace loomcast
