// The tracer's optics against a closed-form path through a glass prism: the eye looks at the
// prism's front face, and each traced pixel must show the part of a direction-coded environment
// that Snell's law and the law of reflection say it sees. The environment's red byte codes the
// angle around the vertical axis and its green byte the height, so a pixel's colour tells where
// its ray left the prism.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/image/bitmap.h"
#include "engine/raster/ray/ray_tracer.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

constexpr int kEnvironmentSize = 256;

struct Plane {
  Vec3d point;
  Vec3d outward;  ///< Unit.
};

/// Snell's law for `d` crossing a surface whose unit normal `n` faces the incoming side.
std::optional<Vec3d> Snell(Vec3d d, Vec3d n, double from, double to) {
  const double ratio = from / to;
  const double cosine = -Dot(d, n);
  const double k = 1 - ratio * ratio * (1 - cosine * cosine);
  if (k < 0) return std::nullopt;
  return Normalized(d * ratio + n * (ratio * cosine - std::sqrt(k)));
}

Vec3d Mirror(Vec3d d, Vec3d n) { return d - n * (2 * Dot(d, n)); }

/// Where a ray that entered the glass sees the environment: the direction it leaves in (or travels
/// in when its bounces run out), and how many total internal reflections it met on the way.
struct SeenPath {
  Vec3d direction;
  int reflections = 0;
};

/// The path of the ray from the eye through `p` on the entry face, when the tracer follows at most
/// `bounces` events inside. Nothing when it cannot enter.
std::optional<SeenPath> SeenDirection(const std::vector<Plane>& faces, const Plane& entry, Vec3d p,
                                      double index, int bounces) {
  std::optional<Vec3d> d = Snell(Normalized(p), entry.outward, 1, index);
  if (!d) return std::nullopt;
  SeenPath path{*d};
  for (int bounce = 0; bounce < bounces; ++bounce) {
    // The nearest face that the ray leaves through.
    double nearest = std::numeric_limits<double>::max();
    const Plane* exit = nullptr;
    for (const Plane& face : faces) {
      const double along = Dot(path.direction, face.outward);
      if (along <= 0) continue;
      const double t = Dot(face.point - p, face.outward) / along;
      if (t > 1e-9 && t < nearest) {
        nearest = t;
        exit = &face;
      }
    }
    if (!exit) return path;
    p = p + path.direction * nearest;
    if (const std::optional<Vec3d> out = Snell(path.direction, -exit->outward, index, 1)) {
      path.direction = *out;
      return path;
    }
    path.direction = Mirror(path.direction, exit->outward);
    ++path.reflections;
  }
  return path;
}

/// What a hit adds of the colour `traced` that reaches it from deeper in the glass, for a surface
/// whose own colour is wholly transparent and unlit: the room left (all of it) times the traced
/// colour, times the surface's weight for that kind of light.
int TracedThroughHit(int traced, double weight) {
  const int w = static_cast<int>(weight * 255);
  return std::min(255, ((255 * (traced + 1)) >> 8) * (w + 1) >> 8);
}

/// The environment's texel column and row for a world direction, as the tracer reads them.
std::array<int, 2> ExpectedTexel(Vec3d d) {
  const double u = std::atan2(-d.x, d.z) * 65536 / (2 * kPi);
  const double v = (std::asin(std::clamp(d.y, -1.0, 1.0)) + kPi / 2) * 65536 / kPi;
  const auto column = static_cast<int>(std::floor(u * (kEnvironmentSize - 1) / 65536));
  const auto row = static_cast<int>(std::floor(v * (kEnvironmentSize - 1) / 65536));
  // Behind the view axis u is negative, and a layer that wraps in its window repeats every
  // 255 texels there, landing one texel short, as stored environments were made for.
  constexpr int kPeriod = kEnvironmentSize - 1;
  return {column >= 0 ? column : column % kPeriod + kPeriod - 1, row};
}

/// Red: the column, turned half a picture so that straight ahead lies mid-way; green: the texel
/// row, counted upwards from the picture's bottom as texture rows are.
uint8_t RedOfColumn(int column) { return static_cast<uint8_t>((column + 128) & 255); }

class RayTracerTest : public SceneTest {
 protected:
  RayTracerTest() {
    RenderSettings().flags.Set(SceneRenderFlag::FilteredTextures);
    environment = std::make_unique<Bitmap>(PixelSize{kEnvironmentSize, kEnvironmentSize},
                                           PixelFormat(PixelCode::Argb32));
    for (int k = 0; k < kEnvironmentSize; ++k) {
      for (int x = 0; x < kEnvironmentSize; ++x) {
        *reinterpret_cast<Pixel*>(environment->PixelAddress(x, k)) =
            Pixel::FromRgb(RedOfColumn(x), kEnvironmentSize - 1 - k, 0, 255);
      }
    }
    material.flags = MaterialRenderFlags::FromBits(3u << kMappingKindField.shift);
    material.secondFlags.Set(MaterialSecondFlag::RayTraced);
    material.texturePicture = environment.get();
    material.textureWindow = {0, 0, kEnvironmentSize - 1, kEnvironmentSize - 1};
    material.textureRectangle = material.textureWindow;
    material.pictureSource = PictureSourceKind::InPlace;
    frame.materials = std::span(&material, 1);
    environmentLayer.flags.Set(LayerFlag::ReflectionMapped);
    // Mapping kind 3: the layer wraps round its window.
    environmentLayer.flags.Set(LayerFlag::MappedOrNegative);
    surface.layers = &environmentLayer;
    surface.specular = 1;
    surface.alpha = 1;
    surface.colour = {0, 0, 0, 255};
  }

  void Face(const Plane& plane, std::vector<Vec3> corners, const RaySurface* own = nullptr) {
    faces.push_back(plane);
    faceTriangles.emplace_back();
    for (size_t i = 1; i + 1 < corners.size(); ++i) {
      RayTriangle* t = AddRayTriangle(arena, *scene, {{corners[0], corners[i], corners[i + 1]}, {}},
                                      plane.outward.As<float>(), own ? own : &surface, true);
      ASSERT_NE(t, nullptr);
      if (faces.size() == 1) front.push_back(t);
      faceTriangles.back().push_back(t);
    }
  }

  /// A wedge of glass: the front face z = 10 for x, y in [-5, 5], a side x = 5, and a back face
  /// that rises from the front face's left edge at `wedge` degrees.
  void BuildWedge(double wedge) {
    const double a = ToRadians(wedge);
    const auto back = static_cast<float>(10 + 10 * std::tan(a));
    const Vec3 al{-5, -5, 10}, ah{-5, 5, 10}, bl{5, -5, 10}, bh{5, 5, 10}, cl{5, -5, back},
        ch{5, 5, back};
    Face({{0, 0, 10}, {0, 0, -1}}, {al, bl, bh, ah});
    Face({{5, 0, 10}, {1, 0, 0}}, {bl, cl, ch, bh});
    Face({{-5, 0, 10}, {-std::sin(a), 0, std::cos(a)}}, {cl, al, ah, ch});
    Face({{0, -5, 0}, {0, -1, 0}}, {al, cl, bl});
    Face({{0, 5, 0}, {0, 1, 0}}, {ah, bh, ch});
    ASSERT_TRUE(BuildRayGrid(arena, *scene));
    // A sphere so large that every exit sees the environment along its own direction.
    scene->radius = 1e6;
  }

  /// The part over x in [x0, x1], y in [y0, y1] of the plane through (0, 0, z) whose outward
  /// normal is `outward` (with no y part: the plane may lean about the y axis).
  void Rectangle(double z, Vec3d outward, std::array<float, 4> extent,
                 const RaySurface* own = nullptr) {
    const auto [x0, x1, y0, y1] = extent;
    const auto at = [&](float x, float y) {
      return Vec3{x, y, static_cast<float>(z - outward.x * x / outward.z)};
    };
    Face({{0, 0, z}, outward}, {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)}, own);
  }

  /// Forgets the faces so far.
  void StartAnotherScene() {
    arena.Release();
    scene = CreateRayScene(arena);
    faces.clear();
    front.clear();
    faceTriangles.clear();
  }

  /// A face of index 1 over the whole view at z = 10, which the eye's rays cross straight, with
  /// the other properties of `surface` as they stand.
  void ClearFront() {
    clear = surface;
    clear.refractionIndex = 1;
    Rectangle(10, {0, 0, -1}, {-20, 20, -20, 20}, &clear);
  }

  std::optional<std::array<uint8_t, 3>> Trace(Vec3 p, float half,
                                              std::span<const Vec3> tilts = {}) {
    const std::array<Vec3, 4> corners = {p + Vec3{-half, -half, 0}, p + Vec3{half, -half, 0},
                                         p + Vec3{half, half, 0}, p + Vec3{-half, half, 0}};
    // The pixel lies on the front triangle that the eye's ray through it meets.
    for (const RayTriangle* t : front) {
      double at = 0;
      bool failed = false;
      if (IntersectRayTriangle(*t, {{}, p}, 0, 2, at, failed)) {
        return TracePixel(frame, *scene, *t, corners, tilts);
      }
    }
    ADD_FAILURE() << "no front triangle under the pixel";
    return std::nullopt;
  }

  /// An environment of noise, so that any few texels average far from a whole footprint's, in a
  /// frame that averages footprints.
  void FillWithNoise(uint32_t seed) {
    for (int k = 0; k < kEnvironmentSize; ++k) {
      for (int x = 0; x < kEnvironmentSize; ++x) {
        seed = seed * 1664525 + 1013904223;
        *reinterpret_cast<Pixel*>(environment->PixelAddress(x, k)) =
            Pixel::FromRgb(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255, 255);
      }
    }
    frame.switches.aBuffer = true;
    frame.switches.filteredTextures = true;
  }

  FrameArena arena;
  ScanlineFrame frame{arena};
  RayScene* scene = CreateRayScene(arena);
  RaySurface surface;
  RaySurface clear;
  SpanRecord environmentLayer;
  MaterialRenderRecord material;
  std::unique_ptr<Bitmap> environment;
  std::vector<Plane> faces;
  std::vector<const RayTriangle*> front;
  std::vector<std::vector<RayTriangle*>> faceTriangles;
};

TEST_F(RayTracerTest, AGlassWedgeRefractsBySnellsLawAndReflectsTotallyBeyondTheCriticalAngle) {
  // 1.5 has a critical angle of 41.8 degrees: the 50 and 60 degree wedges turn the ray back into
  // the glass, towards the side, which it leaves; quality 0 has no bounce left for that.
  struct Case {
    double wedge;
    double index;
    Vec3 point;
  };
  const Case cases[] = {{30, 1.5, {1, 0.5f, 10}}, {40, 1.5, {-2, -1, 10}}, {50, 1.5, {1, 0.5f, 10}},
                        {60, 1.5, {0, 2, 10}},    {30, 1.0, {2, 1, 10}},   {20, 2.4f, {3, -3, 10}},
                        {50, 1.2, {-1, 0.5f, 10}}};
  // Paths that the depth budget ends before they leave the glass: they see the environment along
  // the direction they travel when it runs out.
  int ended = 0, reflected = 0;
  // The glass passes all the light that crosses its faces and half of what they reflect, so that
  // light reflected inside shows apart from light let through.
  surface.specular = 0.5;
  surface.alpha = 1;
  for (const Case& c : cases) {
    StartAnotherScene();
    surface.refractionIndex = c.index;
    BuildWedge(c.wedge);
    for (const uint8_t quality : {0, 2, 3, 5}) {
      surface.quality = quality;
      const int levels = TraceParametersFor(quality)->levels;
      const std::optional<SeenPath> seen =
          SeenDirection(faces, faces[0], c.point.As<double>(), c.index, levels - 2);
      ASSERT_TRUE(seen);
      const std::array<int, 2> texel = ExpectedTexel(seen->direction);
      const std::optional<SeenPath> unbounded =
          SeenDirection(faces, faces[0], c.point.As<double>(), c.index, kMostRayLevels);
      ended += unbounded && ExpectedTexel(unbounded->direction) != texel;
      reflected += seen->reflections > 0;
      int red = RedOfColumn(texel[0]), green = texel[1];
      for (int r = 0; r < seen->reflections; ++r) {
        red = TracedThroughHit(red, surface.specular);
        green = TracedThroughHit(green, surface.specular);
      }
      for (const float half : {0.0f, 1e-4f}) {
        SCOPED_TRACE(testing::Message() << "wedge " << c.wedge << " index " << c.index
                                        << " quality " << int{quality} << " footprint " << half);
        const std::optional<std::array<uint8_t, 3>> bgr = Trace(c.point, half);
        ASSERT_TRUE(bgr);
        EXPECT_NEAR((*bgr)[2], red, 2);
        EXPECT_NEAR((*bgr)[1], green, 2);
      }
    }
  }
  EXPECT_GE(ended, 2);
  EXPECT_GE(reflected, 4);
}

/// The mean of the picture's texels over the box [u0, u1] x [v0, v1] (texel rows counting upwards),
/// each texel weighted by how much of it the box covers; texel k spans [k, k + 1].
std::array<double, 3> BoxAverage(Bitmap& picture, double u0, double u1, double v0, double v1) {
  std::array<double, 3> sum{};
  double total = 0;
  const int height = kEnvironmentSize;
  for (auto row = static_cast<int>(std::floor(v0)); row < v1; ++row) {
    const double wy = std::min<double>(row + 1, v1) - std::max<double>(row, v0);
    for (auto column = static_cast<int>(std::floor(u0)); column < u1; ++column) {
      const double w = wy * (std::min<double>(column + 1, u1) - std::max<double>(column, u0));
      const Pixel texel =
          *reinterpret_cast<const Pixel*>(picture.PixelAddress(column, height - 1 - row));
      sum[0] += w * texel.blue;
      sum[1] += w * texel.green;
      sum[2] += w * texel.red;
      total += w;
    }
  }
  for (double& c : sum) c /= total;
  return sum;
}

TEST_F(RayTracerTest, AnExitFootprintShowsTheAreaAverageOfTheEnvironmentUnderIt) {
  FillWithNoise(12345);
  // Glass of index 1 bends nothing: each corner's ray leaves the wedge along its line of sight.
  surface.refractionIndex = 1.0;
  surface.quality = 0;
  BuildWedge(30);

  for (const Vec3 centre : {Vec3{-2, 1, 10}, Vec3{-3.5f, -2, 10}, Vec3{-1, 3, 10}}) {
    SCOPED_TRACE(testing::Message() << "at " << centre.x << ", " << centre.y);
    // A footprint of a few by several texels: within what the area samplers average exactly.
    constexpr float kHalf = 0.5f;
    double u0 = 1e9, u1 = -1e9, v0 = 1e9, v1 = -1e9;
    for (const Vec3 offset : {Vec3{-kHalf, -kHalf, 0}, Vec3{kHalf, kHalf, 0},
                              Vec3{kHalf, -kHalf, 0}, Vec3{-kHalf, kHalf, 0}}) {
      const Vec3d d = Normalized((centre + offset).As<double>());
      // Texels of the 256-texel picture, whose last texel ends the turn; sampled at centres.
      const double u = std::atan2(-d.x, d.z) / (2 * kPi) * (kEnvironmentSize - 1) + 0.5;
      const double v = (std::asin(d.y) + kPi / 2) / kPi * (kEnvironmentSize - 1) + 0.5;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
    ASSERT_GT(u0, 0) << "the footprint must stay clear of the seam";
    const std::array<double, 3> expected = BoxAverage(*environment, u0, u1, v0, v1);
    // The same whether the sampler takes the footprint whole or splits it into parts.
    for (const uint8_t depth : {0, 3}) {
      material.samplingDepth = depth;
      const std::optional<std::array<uint8_t, 3>> bgr = Trace(centre, kHalf);
      ASSERT_TRUE(bgr);
      for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR((*bgr)[c], expected[c], 3) << "channel " << c << " depth " << int{depth};
      }
    }
  }
}

TEST_F(RayTracerTest, AFootprintLeavingThroughSurfacesThatDifferIsSplitAsFarAsTheQualityAllows) {
  // The wedge's back face is two triangles; the second gets a surface of its own, so a footprint
  // whose rays leave through both has parts that cannot be shaded together. They come out black
  // unless the footprint is split finely enough to keep them apart.
  surface.refractionIndex = 1.5;
  BuildWedge(30);
  RaySurface other = surface;
  other.specular = 0.5;
  const auto brightness = [&](uint8_t quality) {
    surface.quality = other.quality = quality;
    const std::optional<std::array<uint8_t, 3>> bgr = Trace({1.05f, -1, 10}, 0.2f);
    EXPECT_TRUE(bgr);
    return bgr ? (*bgr)[0] + (*bgr)[1] + (*bgr)[2] : -1;
  };
  const int alike = brightness(0);
  ASSERT_GT(alike, 0);
  faceTriangles[2][1]->surface = &other;
  const int quality0 = brightness(0), quality2 = brightness(2), quality5 = brightness(5);
  // Quality 0 splits once at most, qualities 2 and 5 twice.
  EXPECT_LT(quality0, alike / 2);
  EXPECT_GT(quality2, quality0);
  EXPECT_GE(quality5, quality2);
  EXPECT_LE(quality5, alike);
}

TEST_F(RayTracerTest, AFootprintReflectedBySurfacesThatDifferIsSplitThoughItLeavesThroughOne) {
  // In the 50 degree wedge the rays are turned back by the back face and leave through the side.
  // The back face's two triangles meet along x + y = 0, which the footprint's rays cross where
  // they meet it as on the front face, so half 0.1 round (1, -0.97) reflects off both. With a
  // surface of its own on one triangle, which reflects alike but is not the same, the reflections
  // cannot be shaded together: quality 2 splits the footprint twice, and only the parts that
  // still reflect off both are black, at most seven of sixteen.
  surface.refractionIndex = 1.5;
  surface.quality = 2;
  BuildWedge(50);
  RaySurface other = surface;
  other.alpha = 0.5;
  const auto brightness = [&] {
    const std::optional<std::array<uint8_t, 3>> bgr = Trace({1, -0.97f, 10}, 0.1f);
    EXPECT_TRUE(bgr);
    return bgr ? (*bgr)[0] + (*bgr)[1] + (*bgr)[2] : -1;
  };
  const int alike = brightness();
  ASSERT_GT(alike, 100);
  faceTriangles[2][1]->surface = &other;
  const int split = brightness();
  EXPECT_GT(split, alike * 9 / 16 - 3);
  EXPECT_LT(split, alike);
}

/// Where each ray of a path is headed after each face it crosses, by Snell's law: `faces` in the
/// order the ray meets them, each with its outward normal and whether the ray enters there.
std::vector<Vec3d> CrossFaces(Vec3d d, const std::vector<std::pair<Vec3d, bool>>& faces,
                              double index) {
  std::vector<Vec3d> directions;
  for (const auto& [outward, entering] : faces) {
    const std::optional<Vec3d> next =
        entering ? Snell(d, outward, 1, index) : Snell(d, -outward, index, 1);
    if (!next) break;
    directions.push_back(d = *next);
  }
  return directions;
}

TEST_F(RayTracerTest, TwoSlabsInOneObjectBendTheRayAtEachOfTheirFourFaces) {
  // The ray enters the first slab at z = 10, leaves it at 12, enters the second through a face
  // that leans 25 degrees at 15 and leaves it at 20; past its depth budget it sees the direction
  // it travels in when the budget runs out.
  surface.refractionIndex = 1.5;
  const Vec3d into{0, 0, -1}, out{0, 0, 1};
  const Vec3d leaning{std::sin(ToRadians(25)), 0, -std::cos(ToRadians(25))};
  constexpr std::array<float, 4> kWide{-20, 20, -20, 20};
  Rectangle(10, into, kWide);
  Rectangle(12, out, kWide);
  Rectangle(15, leaning, kWide);
  Rectangle(20, out, kWide);
  ASSERT_TRUE(BuildRayGrid(arena, *scene));
  scene->radius = 1e6;

  for (const Vec3 point : {Vec3{1, 0.5f, 10}, Vec3{-2, 1.5f, 10}, Vec3{0.5f, -3, 10}}) {
    const std::vector<Vec3d> directions =
        CrossFaces(Normalized(point.As<double>()),
                   {{into, true}, {out, false}, {leaning, true}, {out, false}}, 1.5);
    ASSERT_EQ(directions.size(), 4u);
    for (const uint8_t quality : {0, 2, 3}) {
      surface.quality = quality;
      // The entry, then one face a level, while the levels last.
      const int crossed = std::min(4, TraceParametersFor(quality)->levels - 1);
      const std::array<int, 2> texel = ExpectedTexel(directions[crossed - 1]);
      for (const float half : {0.0f, 1e-4f}) {
        SCOPED_TRACE(testing::Message() << "at " << point.x << ", " << point.y << " quality "
                                        << int{quality} << " footprint " << half);
        const std::optional<std::array<uint8_t, 3>> bgr = Trace(point, half);
        ASSERT_TRUE(bgr);
        EXPECT_NEAR((*bgr)[2], RedOfColumn(texel[0]), 2);
        EXPECT_NEAR((*bgr)[1], texel[1], 2);
      }
    }
  }
}

TEST_F(RayTracerTest, AFootprintThatMostlyLeavesIsSplitWhereSomeOfItsRaysGoOn) {
  // The first slab is of index 1, so that rays cross it straight; the second, of index 1.5 and
  // leaning at the back, covers only x, y > 1.9002 at z = 20, which of the rays through the
  // corners of the pixel's footprint (half 0.05 round (1, 1) on z = 10) only the upper right one
  // reaches. One corner ray of four goes on, so the footprint is split, twice where its parts
  // still disagree; each sixteenth part sees what most of its corner rays see, or, split evenly,
  // what those that go on see: all but the lower left part see through the second slab.
  surface.quality = 2;
  ClearFront();
  surface.refractionIndex = 1.5;
  const Vec3d into{0, 0, -1}, out{0, 0, 1};
  const Vec3d leaning{std::sin(ToRadians(40)), 0, std::cos(ToRadians(40))};
  Rectangle(12, out, {-20, 20, -20, 20}, &clear);
  Rectangle(20, into, {1.9002f, 20, 1.9002f, 20});
  Rectangle(22, leaning, {1.9002f, 20, 1.9002f, 20});
  ASSERT_TRUE(BuildRayGrid(arena, *scene));
  scene->radius = 1e6;

  const Vec3d centre{1, 1, 10};
  const std::array<int, 2> straight = ExpectedTexel(Normalized(centre));
  const Vec3d throughCorner{1.02, 1.02, 10};
  const std::vector<Vec3d> bent =
      CrossFaces(Normalized(throughCorner), {{into, true}, {leaning, false}}, 1.5);
  ASSERT_EQ(bent.size(), 2u);
  const std::array<int, 2> turned = ExpectedTexel(bent[1]);
  ASSERT_GT(std::abs(RedOfColumn(turned[0]) - RedOfColumn(straight[0])), 10);

  const std::optional<std::array<uint8_t, 3>> bgr = Trace(centre.As<float>(), 0.05f);
  ASSERT_TRUE(bgr);
  EXPECT_NEAR((*bgr)[2], (RedOfColumn(straight[0]) + 15 * RedOfColumn(turned[0])) / 16.0, 3);
  EXPECT_NEAR((*bgr)[1], (straight[1] + 15 * turned[1]) / 16.0, 3);
}

TEST_F(RayTracerTest, AFootprintSplitEvenlyBetweenCrossingAndReflectingRaysGoesOnWithTheCrossing) {
  // In a 40 degree wedge the rays through x below a bound (about 0.47 at y = 0) leave through the
  // back face and those beyond it are turned back inside. A footprint of half 0.01 whose left
  // edge lies half its width short of the bound has two rays of each kind: quality 0 splits it
  // once, and of its quarters the two on the right reflect whole, while the two on the left are
  // split evenly again and, with no split left, go on with the rays that cross.
  surface.refractionIndex = 1.5;
  surface.quality = 0;
  BuildWedge(40);
  const Plane& back = faces[2];
  const auto reflects = [&](double x) {
    const Vec3d d = *Snell(Normalized(Vec3d{x, 0, 10}), faces[0].outward, 1, 1.5);
    return !Snell(d, -back.outward, 1.5, 1);
  };
  double low = 0, high = 2;
  for (int i = 0; i < 60; ++i) (reflects((low + high) / 2) ? high : low) = (low + high) / 2;
  constexpr double kHalf = 0.01;
  const double left = low - kHalf / 2;
  const Vec3d centre{left + kHalf, 0, 10};
  ASSERT_FALSE(reflects(left));
  ASSERT_TRUE(reflects(centre.x));

  // What the quarters see: the crossing rays' exit, or, for the reflected ones, the direction
  // they travel in when quality 0's two levels after the entry run out.
  const Vec3d crossingInside = *Snell(Normalized(Vec3d{left, 0, 10}), faces[0].outward, 1, 1.5);
  const std::array<int, 2> crossed = ExpectedTexel(*Snell(crossingInside, -back.outward, 1.5, 1));
  const Vec3d reflectingInside =
      *Snell(Normalized(Vec3d{centre.x + kHalf / 2, 0, 10}), faces[0].outward, 1, 1.5);
  const std::array<int, 2> turned = ExpectedTexel(Mirror(reflectingInside, back.outward));
  ASSERT_GT(
      std::abs(RedOfColumn(crossed[0]) - RedOfColumn(turned[0])) + std::abs(crossed[1] - turned[1]),
      20);

  const std::optional<std::array<uint8_t, 3>> bgr = Trace(centre.As<float>(), float(kHalf));
  ASSERT_TRUE(bgr);
  EXPECT_NEAR((*bgr)[2], (RedOfColumn(crossed[0]) + RedOfColumn(turned[0])) / 2.0, 3);
  EXPECT_NEAR((*bgr)[1], (crossed[1] + turned[1]) / 2.0, 3);
}

TEST_F(RayTracerTest, AFootprintWhoseRaysMostlyReflectGoesOnWithTheReflectedRays) {
  // The rays cross a clear face at z = 10 straight and meet, inside, a face of index 1.5 that leans
  // 60 degrees, which turns them back whole. One corner ray of the footprint (half 0.05 round
  // (-1, 1)) instead meets a small face in front of the leaning one and leaves through it; or the
  // leaning face ends where the footprint's corner rays on its right miss it and leave the object.
  // Quality 0 splits the footprint once; of the quarters, those whose rays mostly reflect, or that
  // are split evenly between reflecting rays and rays that leave, go on with the reflected rays and
  // see the environment along the mirrored direction; those whose rays all leave see straight on.
  surface.quality = 0;
  surface.refractionIndex = 1.5;
  const Vec3d out{0, 0, 1};
  const Vec3d leaning{std::sin(ToRadians(60)), 0, std::cos(ToRadians(60))};
  // The leaning face's edge at x = -3.6 is met by the rays through x = `bound` on z = 10.
  constexpr float kEdge = -3.6f;
  const double slope = leaning.x / leaning.z;
  const double bound = 10 * kEdge / (30 - slope * kEdge);
  struct Case {
    const char* what;
    float leaningRight;  ///< Where the leaning face ends on the right.
    bool smallFace;
    Vec3d centre;
    double reflectingShare;  ///< Of the footprint, what goes on with the reflected rays.
  };
  constexpr double kHalf = 0.05;
  const Case cases[] = {
      {"one corner ray of four leaves through a face", 5, true, {-1, 1, 10}, 1},
      {"two leave and two reflect", kEdge, false, {bound + kHalf / 2, 1, 10}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAnotherScene();
    ClearFront();
    Rectangle(30, leaning, {-5, c.leaningRight, -5, 5});
    // At z = 20 the rays lie twice as far out as on z = 10: only (-1.05, 1.05) reaches this one.
    if (c.smallFace) Rectangle(20, out, {-20, -2.09f, 2.09f, 20});
    ASSERT_TRUE(BuildRayGrid(arena, *scene));
    scene->radius = 1e6;

    const Vec3d straightOn = Normalized(c.centre);
    const std::array<int, 2> straight = ExpectedTexel(straightOn);
    // The reflecting quarters' rays lie a quarter of the footprint left of its centre, or on it.
    const Vec3d reflecting =
        Normalized(c.centre - Vec3d{c.reflectingShare < 1 ? kHalf / 2 : 0, 0, 0});
    const std::array<int, 2> mirrored = ExpectedTexel(Mirror(reflecting, leaning));
    ASSERT_GT(std::abs(RedOfColumn(straight[0]) - RedOfColumn(mirrored[0])), 20);
    const double share = c.reflectingShare;
    const std::optional<std::array<uint8_t, 3>> bgr = Trace(c.centre.As<float>(), float(kHalf));
    ASSERT_TRUE(bgr);
    EXPECT_NEAR((*bgr)[2],
                share * RedOfColumn(mirrored[0]) + (1 - share) * RedOfColumn(straight[0]), 3);
    EXPECT_NEAR((*bgr)[1], share * mirrored[1] + (1 - share) * straight[1], 3);
  }
}

TEST_F(RayTracerTest, AnExitSeesTheEnvironmentFromTheCentreOfTheObjectsSphere) {
  // Glass of index 1: the ray leaves the wedge's back face along its line of sight. It sees the
  // environment where it reaches the sphere's reach (its radius times the scene's reach factor)
  // and one unit more, measured along the ray from the foot of the centre on it, in the direction
  // of that point from the centre.
  surface.refractionIndex = 1.0;
  surface.quality = 0;
  BuildWedge(30);
  const Plane& back = faces[2];
  const Vec3d p{1, 0.5, 10};
  const Vec3d d = Normalized(p);
  const Vec3d exit = p + d * (Dot(back.point - p, back.outward) / Dot(d, back.outward));
  for (const Vec3d centre : {Vec3d{4, 0, 10}, Vec3d{-1, 2, 20}}) {
    SCOPED_TRACE(testing::Message() << "centre " << centre.x << ", " << centre.y);
    scene->centre = centre.As<float>();
    scene->radius = 2;
    const Vec3d from = exit - centre;
    const double reach = 2 * RenderSettings().environmentReach - Dot(from, d) + 1;
    const std::array<int, 2> texel = ExpectedTexel(Normalized(from + d * reach));
    ASSERT_NE(texel, ExpectedTexel(d));
    const std::optional<std::array<uint8_t, 3>> bgr = Trace(p.As<float>(), 1e-4f);
    ASSERT_TRUE(bgr);
    EXPECT_NEAR((*bgr)[2], RedOfColumn(texel[0]), 2);
    EXPECT_NEAR((*bgr)[1], texel[1], 2);
  }
}

TEST_F(RayTracerTest, AnExitFootprintAcrossTheSeamOfTheEnvironmentAveragesBothSidesOfIt) {
  // The environment is turned half round, so that straight ahead lies where the angle range
  // wraps, and then also a quarter round the view axis, so that the seam crosses the footprint's
  // rows instead of its columns. A footprint across the seam averages the texels either side of
  // it, not the whole row of the picture that lies between its corners' unwrapped angles.
  FillWithNoise(777);
  surface.refractionIndex = 1.0;
  surface.quality = 0;
  BuildWedge(30);

  for (const Matrix4& turn :
       {Matrix4::RotationY(180), Matrix4::RotationY(180) * Matrix4::RotationZ(90)}) {
    frame.environment.viewToWorld = turn;
    for (const Vec3 centre : {Vec3{0, 0, 10}, Vec3{0.2f, -0.1f, 10}}) {
      SCOPED_TRACE(testing::Message() << "at " << centre.x << ", " << centre.y);
      constexpr float kHalf = 0.5f;
      double u0 = 1e9, u1 = -1e9, v0 = 1e9, v1 = -1e9;
      for (const Vec3 offset : {Vec3{-kHalf, -kHalf, 0}, Vec3{kHalf, kHalf, 0},
                                Vec3{kHalf, -kHalf, 0}, Vec3{-kHalf, kHalf, 0}}) {
        // Every corner lies within a few texels of half a turn, on one side or the other.
        const Vec3d d = turn.TransformDirection(Normalized((centre + offset).As<double>()));
        double turns = std::atan2(-d.x, d.z) / (2 * kPi);
        if (turns < 0) turns += 1;
        const double u = turns * (kEnvironmentSize - 1) + 0.5;
        const double v = (std::asin(d.y) + kPi / 2) / kPi * (kEnvironmentSize - 1) + 0.5;
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
      }
      ASSERT_LT(u1 - u0, 8) << "the footprint lies across the seam, a few texels wide";
      const std::array<double, 3> expected = BoxAverage(*environment, u0, u1, v0, v1);
      const std::optional<std::array<uint8_t, 3>> bgr = Trace(centre, kHalf);
      ASSERT_TRUE(bgr);
      for (size_t c = 0; c < 3; ++c) EXPECT_NEAR((*bgr)[c], expected[c], 3) << "channel " << c;
    }
  }
}

TEST_F(RayTracerTest, RaysTurnedBackAtTheEntryGiveBlack) {
  surface.refractionIndex = 0.5;
  BuildWedge(30);
  const std::optional<std::array<uint8_t, 3>> bgr = Trace({4.9f, 4.9f, 10}, 1e-4f);
  ASSERT_TRUE(bgr);
  EXPECT_EQ(*bgr, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(RayTracerTest, UntraceableQualitiesAndAZeroIndexFailThePixel) {
  BuildWedge(30);
  for (const uint8_t quality : {1, 4, 6}) {
    surface.quality = quality;
    EXPECT_FALSE(Trace({1, 0.5f, 10}, 1e-4f)) << int{quality};
  }
  // Without filtered textures every surface traces at quality 0.
  RenderSettings().flags.Clear(SceneRenderFlag::FilteredTextures);
  EXPECT_TRUE(Trace({1, 0.5f, 10}, 1e-4f));
  surface.quality = 0;
  surface.refractionIndex = 0;
  EXPECT_FALSE(Trace({1, 0.5f, 10}, 1e-4f));
  // A ray tree has at most 16 levels.
  surface.refractionIndex = 1.5;
  const Vec3 point{1, 0.5f, 10};
  for (const int levels : {kMostRayLevels, kMostRayLevels + 1}) {
    EXPECT_EQ(
        TraceFootprint(frame, *scene, *front[0], std::span(&point, 1), {0, 1, levels}, std::nullopt)
            .has_value(),
        levels <= kMostRayLevels)
        << levels;
  }
}

TEST_F(RayTracerTest, AnEnvironmentLayerThatIsNotTracedGivesBlack) {
  surface.refractionIndex = 1.5;
  BuildWedge(30);
  material.secondFlags.Clear(MaterialSecondFlag::RayTraced);
  EXPECT_EQ(Trace({1, 0.5f, 10}, 1e-4f), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(RayTracerTest, TiltedNormalsBendTheEntryAsSnellsLawAtTheTiltAndTheirTracesAreAveraged) {
  surface.refractionIndex = 1.5;
  surface.quality = 2;
  BuildWedge(30);
  const Vec3 point{1, 0.5f, 10};
  const int bounces = TraceParametersFor(2)->levels - 2;
  const std::optional<std::array<uint8_t, 3>> untilted = Trace(point, 1e-4f);
  ASSERT_TRUE(untilted);

  // Each tilt is added to the unit entry normal, which is then made unit again.
  const std::array<Vec3, 2> tilts{Vec3{0.3f, 0, 0}, Vec3{0, -0.3f, 0}};
  std::array<std::array<uint8_t, 3>, 2> alone{};
  for (size_t i = 0; i < tilts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "tilt " << i);
    Plane entry = faces[0];
    entry.outward = Normalized(entry.outward + tilts[i].As<double>());
    const std::optional<SeenPath> seen =
        SeenDirection(faces, entry, point.As<double>(), surface.refractionIndex, bounces);
    ASSERT_TRUE(seen);
    const std::array<int, 2> texel = ExpectedTexel(seen->direction);
    const std::optional<std::array<uint8_t, 3>> bgr = Trace(point, 1e-4f, std::span(&tilts[i], 1));
    ASSERT_TRUE(bgr);
    alone[i] = *bgr;
    EXPECT_NEAR(alone[i][2], RedOfColumn(texel[0]), 2);
    EXPECT_NEAR(alone[i][1], texel[1], 2);
    EXPECT_GT(std::abs(alone[i][2] - (*untilted)[2]) + std::abs(alone[i][1] - (*untilted)[1]), 4);
  }
  const std::optional<std::array<uint8_t, 3>> both = Trace(point, 1e-4f, tilts);
  ASSERT_TRUE(both);
  for (size_t c = 1; c < 3; ++c) {
    EXPECT_NEAR((*both)[c], (alone[0][c] + alone[1][c]) / 2.0, 1) << "channel " << c;
  }
}

}  // namespace
}  // namespace loomcast
