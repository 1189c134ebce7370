#include "engine/raster/ray/ray_tracer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/checked_vector.h"
#include "engine/core/numeric.h"
#include "engine/raster/ray/ray_hit_shading.h"
#include "engine/raster/texture/footprint_sampler.h"
#include "engine/raster/texture/texture_layers.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/scan_records.h"
#include "engine/shading/texture/material_picture.h"
#include "engine/shading/vector16.h"

namespace loomcast {

namespace {

/// Red, green, blue, nominally 0..1.
using RayColour = std::array<double, 3>;
/// B, G, R, A bytes, as the hit shading and the environment give them.
using ColourBytes = std::array<uint8_t, 4>;

/// Rays leave the surface they start from at this distance, so that they do not meet it again.
constexpr double kRayStart = 0.001;
constexpr int kRaysPerFootprint = 4;

RayColour BytesToColour(const ColourBytes& bgra) {
  return {bgra[2] / 255.0, bgra[1] / 255.0, bgra[0] / 255.0};
}

uint8_t ColourToByte(double c) {
  const double v = c * 255;
  return v < 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
}

/// One ray at one level of the tree.
struct RayRecord {
  /// The triangle the ray leaves at the next level (the one it hit at this level); null when it
  /// hit nothing.
  const RayTriangle* start = nullptr;
  Vec3 point;
  Vec3 normal;     ///< Shading normal at `point`, unit.
  Vec3 direction;  ///< Leaving this level.
  std::array<double, 3> weights{};
  /// The new direction passes to the far side of the triangle's plane from where the ray came.
  bool crossing = false;

  bool SameRay(const RayRecord& other) const {
    return point == other.point && direction == other.direction;
  }
};

/// What most rays of a level did.
enum class LevelClass : uint8_t {
  Left,     ///< They left the object (or reached the last level).
  Stayed,   ///< They stayed on their side of the surface: reflected.
  Crossed,  ///< They passed through the surface.
};

struct NewDirection {
  Vec3 direction;
  bool crossing = false;
};

/// The refracted direction at a surface, or the reflected one when the refraction is total.
std::optional<NewDirection> Bend(Vec3 incoming, Vec3 normal, const RayTriangle& triangle,
                                 double eta1, double eta2) {
  const Refraction refraction = Vec3Refract(incoming, normal, eta1, eta2);
  Vec3 direction = refraction.direction;
  const bool refracted = refraction.status == RefractionStatus::Done;
  if (refraction.status == RefractionStatus::TotalReflection) {
    const std::optional<Vec3> reflected = Vec3Reflect(incoming, normal);
    if (!reflected) return std::nullopt;
    direction = *reflected;
  } else if (!refracted) {
    return std::nullopt;
  }
  // The shading normal and the plane may disagree; a direction between them counts by its kind.
  const double s1 = Vec3Dot(direction, normal);
  const double s2 = Vec3Dot(direction, triangle.OrientedNormal());
  const bool opposite = (s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0);
  return NewDirection{direction, refracted ? !opposite : opposite};
}

struct EnvironmentSample {
  bool differs = false;
  bool failed = false;
  ColourBytes colour{};
};

struct ExitRay {
  const RayTriangle* triangle = nullptr;
  Ray ray;
};

/// The environment layer that exits sample, and its material.
struct ExitLayer {
  const SpanRecord* layer = nullptr;
  const MaterialRenderRecord* material = nullptr;
};

/// The first layer of the surface that maps the environment, when its material is traced.
std::optional<ExitLayer> EnvironmentLayer(const ScanlineFrame& frame, const RaySurface& surface) {
  for (const SpanRecord* layer = surface.layers; layer; layer = layer->next) {
    if (!layer->flags.Has(LayerFlag::ReflectionMapped)) continue;
    if (layer->materialIndex >= frame.materials.size()) return std::nullopt;
    const MaterialRenderRecord& m = frame.materials[layer->materialIndex];
    if (!m.secondFlags.Has(MaterialSecondFlag::RayTraced)) return std::nullopt;
    return ExitLayer{layer, &m};
  }
  return std::nullopt;
}

/// The four exits' environment coordinates in 24.8 texels of `material`'s picture.
std::optional<std::array<EnvironmentCoords, 4>> ExitTexels(const ScanlineFrame& frame,
                                                           const RayScene& scene,
                                                           const std::array<ExitRay, 4>& exits,
                                                           const MaterialRenderRecord& material,
                                                           const MaterialPicture& picture) {
  std::array<EnvironmentCoords, 4> coords;
  for (size_t k = 0; k < exits.size(); ++k) {
    const std::optional<EnvironmentCoords> c = RayEnvironmentCoords(frame, scene, exits[k].ray);
    if (!c) return std::nullopt;
    coords[k] = *c;
  }
  // The footprint must not straddle the seam of the angle range, whichever of its sides crosses
  // it. The exits go round the footprint; the footprint's own order takes them 0, 1, 3, 2.
  EnvironmentFootprint angles;
  constexpr std::array<size_t, 4> kFootprintOrder{0, 1, 3, 2};
  for (size_t k = 0; k < angles.size(); ++k) {
    angles[k] = {coords[kFootprintOrder[k]].u, coords[kFootprintOrder[k]].v, 0};
  }
  CarryAcrossSeam(angles);
  for (size_t k = 0; k < angles.size(); ++k) coords[kFootprintOrder[k]].u = angles[k].u;
  const int64_t mapping =
      ExtractBits(material.flags.Bits(), kMappingKindField.shift, kMappingKindField.width);
  const bool window = mapping == 1 && !material.flags.Has(MaterialRenderFlag::WindowInFractions);
  const auto& box = material.originAndExtent;
  for (EnvironmentCoords& c : coords) {
    if (window) {
      c.u = static_cast<int32_t>(((int64_t{c.u} * box[2]) >> 8) + box[0]);
      c.v = static_cast<int32_t>(((int64_t{c.v} * box[3]) >> 8) + box[1]);
    } else {
      c.u = static_cast<int32_t>((int64_t{c.u} * (picture.width - 1)) >> 8);
      c.v = static_cast<int32_t>((int64_t{c.v} * (picture.height - 1)) >> 8);
    }
  }
  return coords;
}

/// The environment picture over the exits' footprint, B, G, R, A: the texture sampler's average
/// in filtered frames, the texel under its centre otherwise. Alpha falls with the share of the
/// footprint that lies off the picture; all of it off gives black.
ColourBytes SampleExitFootprint(const ScanlineFrame& frame, const ExitLayer& exit,
                                const MaterialPicture& picture,
                                const std::array<EnvironmentCoords, 4>& coords) {
  const MaterialRenderRecord& material = *exit.material;
  TextureSampleState state = LayerSampleState(material, *exit.layer, true);
  state.sampleLayer = true;
  state.mipPyramid = picture.mipPyramid;
  state.filter = picture.mipPyramid.empty() ? TextureFilter::Area : TextureFilter::Mip;
  state.colourWanted =
      ExtractBits(material.flags.Bits(), kMappingKindField.shift, kMappingKindField.width) != 0;
  const bool threeCoordinates = exit.layer->flags.Has(LayerFlag::ThreeCoordinates);
  const auto corner = [&](size_t k) {
    return TexelPoint{coords[k].u, coords[k].v, threeCoordinates ? coords[k].u : 0};
  };
  // The exits go round the footprint; the sampler takes opposite sides in pairs.
  Footprint footprint{corner(0), corner(1), corner(3), corner(2)};
  const FrameSwitches& switches = frame.switches;
  const FootprintRequest request{.filtered = switches.aBuffer && switches.filteredTextures,
                                 .blur = material.blur,
                                 .depth = material.samplingDepth};
  if (SampleTextureFootprint(*picture.picture, state, footprint, request) !=
          FootprintStatus::Done ||
      state.coverage == 0) {
    return {};
  }
  const Pixel& c = state.colour;
  const int alpha = state.coverage == 255 ? c.alpha : ((c.alpha + 1) * state.coverage) >> 8;
  return {c.blue, c.green, c.red, static_cast<uint8_t>(alpha)};
}

EnvironmentSample SampleRayEnvironment(const ScanlineFrame& frame, const RayScene& scene,
                                       const std::array<ExitRay, 4>& exits) {
  EnvironmentSample result;
  const RayTriangle* first = exits[0].triangle;
  const bool oneTriangle =
      std::ranges::all_of(exits, [&](const ExitRay& e) { return e.triangle == first; });
  if (!oneTriangle && !std::ranges::all_of(exits, [&](const ExitRay& e) {
        return e.triangle->surface && first->surface &&
               SurfacesEqual(*first->surface, *e.triangle->surface);
      })) {
    result.differs = true;
    return result;
  }
  if (!first->surface) return result;
  const std::optional<ExitLayer> exit = EnvironmentLayer(frame, *first->surface);
  if (!exit) return result;
  const MaterialPicture picture = GetMaterialPicture(*exit->material);
  if (picture.IsEmpty() || picture.width < 1 || picture.height < 1) return result;

  const auto coords = ExitTexels(frame, scene, exits, *exit->material, picture);
  if (!coords) {
    result.failed = true;
    return result;
  }
  result.colour = SampleExitFootprint(frame, *exit, picture, *coords);
  return result;
}

enum class Outcome : uint8_t { Colour, Split, Failed };

struct FootprintResult {
  Outcome outcome = Outcome::Colour;
  RayColour colour{};
};

constexpr FootprintResult kFailed{Outcome::Failed, {}};
constexpr FootprintResult kSplit{Outcome::Split, {}};
constexpr FootprintResult kBlack{Outcome::Colour, {}};

/// The ray tree of one footprint, traced level by level.
class FootprintTrace {
 public:
  FootprintTrace(ScanlineFrame& frame, const RayScene& scene, const RayTriangle& triangle,
                 const TraceParameters& parameters, int depth, bool splittable,
                 std::optional<Vec3> perturbation)
      : frame_(frame),
        scene_(scene),
        triangle_(triangle),
        levels_(parameters.levels),
        perturbation_(perturbation) {
    // A single point cannot be split: it is traced as it is.
    forceSplit_ = splittable && parameters.forcedDepth > depth;
    adaptiveLimit_ = splittable && depth < parameters.adaptiveDepth ? levels_ - 1 : 0;
  }

  FootprintResult Run(std::span<const Vec3> points) {
    if (!StartRays(points)) return kFailed;
    if (rays_ == 0) return kBlack;
    ends_.fill(levels_ - 1);
    if (forceSplit_) return kSplit;

    int stopped = levels_;
    for (int i = 1; i < levels_; ++i) {
      const std::optional<Step> step = TraceLevel(i);
      if (!step) return kFailed;
      if (*step == Step::Split) return kSplit;
      if (*step == Step::Stop) {
        stopped = i;
        break;
      }
    }
    return ShadeBack(stopped);
  }

 private:
  enum class Step : uint8_t { Continue, Stop, Split };

  bool Running(int k, int level) const { return ends_[static_cast<size_t>(k)] >= level; }
  RayRecord& At(int level, int k) {
    return table_[static_cast<size_t>(level)][static_cast<size_t>(k)];
  }

  /// Level 0: the rays enter (or are turned back by) the pixel's own surface.
  bool StartRays(std::span<const Vec3> points) {
    if (!triangle_.surface) return false;
    const double eta = triangle_.surface->refractionIndex;
    rays_ = 0;
    for (const Vec3& p : points) {
      const std::array<double, 3> weights = TriangleBarycentrics(triangle_, p);
      const std::optional<Vec3> point = InterpolateTrianglePoint(triangle_, weights);
      if (!point) return false;
      const bool seen = std::any_of(table_[0].begin(), table_[0].begin() + rays_,
                                    [&](const RayRecord& r) { return r.point == *point; });
      if (seen) continue;
      At(0, rays_++) = {.start = &triangle_, .point = *point, .weights = weights};
    }

    int kept = 0;
    for (int k = 0; k < rays_; ++k) {
      RayRecord& ray = At(0, k);
      std::optional<Vec3> normal = InterpolateTriangleNormal(triangle_, ray.weights);
      if (normal && perturbation_) {
        normal = Vec3Normalize(*normal);
        if (normal) normal = Vec3Add(*normal, *perturbation_);
      }
      if (normal) normal = Vec3Normalize(*normal);
      const std::optional<Vec3> incoming = Vec3Normalize(ray.point);
      if (!normal || !incoming) return false;
      const std::optional<NewDirection> bent = Bend(*incoming, *normal, triangle_, 1.0, eta);
      if (!bent) return false;
      ray.normal = *normal;
      ray.direction = bent->direction;
      ray.crossing = bent->crossing;
      // Rays turned back at the entry never reach the inside.
      if (ray.crossing) At(0, kept++) = ray;
    }
    rays_ = kept;
    return true;
  }

  std::optional<Step> TraceLevel(int i) {
    // Rays equal to an earlier one at the last level follow it.
    for (int k = 0; k < rays_; ++k) {
      leaders_[static_cast<size_t>(k)] = k;
      if (!Running(k, i)) continue;
      for (int j = 0; j < k; ++j) {
        if (Running(j, i) && At(i - 1, j).SameRay(At(i - 1, k))) {
          leaders_[static_cast<size_t>(k)] = j;
          break;
        }
      }
    }

    for (int k = 0; k < rays_; ++k) {
      if (!Running(k, i) || !IsLeader(k)) continue;
      if (!TraceLeader(i, k)) return std::nullopt;
    }
    for (int k = 0; k < rays_; ++k) {
      const int leader = leaders_[static_cast<size_t>(k)];
      if (leader == k || ends_[static_cast<size_t>(k)] <= i) continue;
      At(i, k) = At(i, leader);
      ends_[static_cast<size_t>(k)] = ends_[static_cast<size_t>(leader)];
    }
    return Decide(i);
  }

  bool IsLeader(int k) const { return leaders_[static_cast<size_t>(k)] == k; }

  /// Follows one distinct ray from level i - 1 to its next hit, and bends it there.
  bool TraceLeader(int i, int k) {
    const RayRecord& from = At(i - 1, k);
    RayRecord& to = At(i, k);
    const GridQuery query = TraverseRayGrid(scene_.grid, {from.point, from.direction}, from.start,
                                            kRayStart, std::numeric_limits<double>::max());
    if (query.failed) return false;
    int& end = ends_[static_cast<size_t>(k)];
    if (!query.hit) {
      to.start = nullptr;
      end = i;
      return true;
    }
    const RayTriangle& hit = *query.hit->triangle;
    to.start = &hit;
    to.point = query.hit->hit.point;
    to.weights = query.hit->hit.weights;
    if (end <= i) return true;

    const double eta = hit.surface ? hit.surface->refractionIndex : 1.0;
    std::optional<Vec3> normal = InterpolateTriangleNormal(hit, to.weights);
    if (normal) normal = Vec3Normalize(*normal);
    if (!normal) return false;
    const std::optional<NewDirection> bent = inside_ ? Bend(from.direction, *normal, hit, eta, 1.0)
                                                     : Bend(from.direction, *normal, hit, 1.0, eta);
    if (!bent) return false;
    to.normal = *normal;
    to.direction = bent->direction;
    to.crossing = bent->crossing;
    return true;
  }

  /// Counts what the rays of level i did and decides how the walk goes on.
  std::optional<Step> Decide(int i) {
    int e = 0, f = 0, g = 0;
    for (int k = 0; k < rays_; ++k) {
      if (!Running(k, i) || !IsLeader(k)) continue;
      if (ends_[static_cast<size_t>(k)] == i) {
        ++e;
        continue;
      }
      bool repeated = false;
      for (int j = 0; j < k && !repeated; ++j) {
        repeated = IsLeader(j) && ends_[static_cast<size_t>(j)] > i && At(i, j).SameRay(At(i, k));
      }
      if (repeated) continue;
      (At(i, k).crossing ? f : g) += 1;
    }
    const LevelClass kind = e > f ? (e > g ? LevelClass::Left : LevelClass::Stayed)
                                  : (f >= g ? LevelClass::Crossed : LevelClass::Stayed);
    classes_[static_cast<size_t>(i)] = kind;
    const bool mayShare = i < adaptiveLimit_;
    const Step splitOrStop = mayShare ? Step::Split : Step::Stop;

    switch (kind) {
      case LevelClass::Left: {
        if ((f != 0 || g != 0) && mayShare) return Step::Split;
        return LeaveObject(i, e);
      }
      case LevelClass::Crossed:
        if (f < 1) return splitOrStop;
        if (e != 0 || g != 0) {
          if (mayShare) return Step::Split;
          CutMinority(i, true);
        }
        inside_ = !inside_;
        return Step::Continue;
      case LevelClass::Stayed:
        if (g < 1) return splitOrStop;
        if (e != 0 || f != 0) {
          if (mayShare) return Step::Split;
          CutMinority(i, false);
        }
        return Step::Continue;
    }
    return std::nullopt;
  }

  /// Rays that did not do what most did end here.
  void CutMinority(int i, bool crossing) {
    for (int k = 0; k < rays_; ++k) {
      int& end = ends_[static_cast<size_t>(k)];
      if (end > i && At(i, k).crossing != crossing) end = i;
    }
  }

  /// The rays that ended at level i see the environment along their last direction.
  std::optional<Step> LeaveObject(int i, int e) {
    std::array<ExitRay, 4> exits{};
    int count = 0;
    for (int k = 0; k < rays_ && count < kRaysPerFootprint; ++k) {
      if (!IsLeader(k) || ends_[static_cast<size_t>(k)] != i) continue;
      const RayRecord& from = At(i - 1, k);
      exits[static_cast<size_t>(count++)] = {from.start, {from.point, from.direction}};
    }
    if (count != e || count == 0) return std::nullopt;
    for (int k = count; k < kRaysPerFootprint; ++k)
      exits[static_cast<size_t>(k)] = exits[count - 1];

    const EnvironmentSample sample = SampleRayEnvironment(frame_, scene_, exits);
    if (sample.failed) return std::nullopt;
    if (sample.differs) return i < adaptiveLimit_ ? Step::Split : Step::Stop;
    accumulated_ = sample.colour;
    return Step::Stop;
  }

  /// From the deepest level back to the first, each level's hits are shaded with what came back.
  FootprintResult ShadeBack(int stopped) {
    for (int l = stopped - 1; l >= 1; --l) {
      const bool crossed = classes_[static_cast<size_t>(l)] == LevelClass::Crossed;
      std::array<RayShadingSample, 4> samples{};
      int count = 0;
      for (int k = 0; k < rays_ && count < kRaysPerFootprint; ++k) {
        const RayRecord& r = At(l, k);
        if (ends_[static_cast<size_t>(k)] <= l || r.crossing != crossed) continue;
        samples[static_cast<size_t>(count++)] = {r.start, r.point, r.normal, r.weights};
      }
      if (count == 0) {
        accumulated_ = {};
        continue;
      }
      for (int k = count; k < kRaysPerFootprint; ++k)
        samples[static_cast<size_t>(k)] = samples[count - 1];

      const TracedLight traced{{accumulated_[0], accumulated_[1], accumulated_[2]}, crossed};
      const std::optional<std::array<uint8_t, 3>> shaded = ShadeRayHits(frame_, samples, traced);
      if (!shaded) {
        if (l < adaptiveLimit_) return kSplit;
        accumulated_ = {};
        continue;
      }
      accumulated_ = {(*shaded)[0], (*shaded)[1], (*shaded)[2], accumulated_[3]};
    }
    return {Outcome::Colour, BytesToColour(accumulated_)};
  }

  ScanlineFrame& frame_;
  const RayScene& scene_;
  const RayTriangle& triangle_;
  const int levels_;
  const std::optional<Vec3> perturbation_;
  bool forceSplit_ = false;
  int adaptiveLimit_ = 0;

  std::array<std::array<RayRecord, kRaysPerFootprint>, kMostRayLevels> table_{};
  std::array<int, kRaysPerFootprint> ends_{};
  std::array<int, kRaysPerFootprint> leaders_{};
  std::array<LevelClass, kMostRayLevels> classes_{};
  int rays_ = 0;
  bool inside_ = true;
  ColourBytes accumulated_{};
};

/// A part of a pixel's footprint still to trace, and its share of the pixel.
struct PendingFootprint {
  std::array<Vec3, 4> points;
  int count = 0;
  int depth = 0;
  double weight = 1;
};

Vec3 Mid(Vec3 a, Vec3 b) { return ((a.As<double>() + b.As<double>()) * 0.5).As<float>(); }

/// The four parts of a footprint of 2, 3 or 4 points.
std::optional<std::array<PendingFootprint, 4>> SplitFootprint(const PendingFootprint& whole) {
  std::array<PendingFootprint, 4> parts;
  const auto& c = whole.points;
  const auto part = [&](size_t i, std::initializer_list<Vec3> points) {
    PendingFootprint& p = parts[i];
    std::copy(points.begin(), points.end(), p.points.begin());
    p.count = static_cast<int>(points.size());
    p.depth = whole.depth + 1;
    p.weight = whole.weight * 0.25;
  };
  switch (whole.count) {
    case 2: {
      const Vec3 m = Mid(c[0], c[1]), q = Mid(c[0], m), r = Mid(m, c[1]);
      part(0, {c[0], q});
      part(1, {q, m});
      part(2, {m, r});
      part(3, {r, c[1]});
      return parts;
    }
    case 3: {
      const Vec3 m0 = Mid(c[0], c[1]), m1 = Mid(c[1], c[2]), m2 = Mid(c[2], c[0]);
      part(0, {c[0], m0, m2});
      part(1, {m0, c[1], m1});
      part(2, {m2, m1, c[2]});
      part(3, {m0, m1, m2});
      return parts;
    }
    case 4: {
      const Vec3 m0 = Mid(c[0], c[1]), m1 = Mid(c[1], c[2]), m2 = Mid(c[2], c[3]),
                 m3 = Mid(c[3], c[0]);
      const Vec3 z =
          ((c[0].As<double>() + c[1].As<double>() + c[2].As<double>() + c[3].As<double>()) * 0.25)
              .As<float>();
      part(0, {c[0], m0, z, m3});
      part(1, {m0, c[1], m1, z});
      part(2, {z, m1, c[2], m2});
      part(3, {m3, z, m2, c[3]});
      return parts;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<TraceParameters> TraceParametersFor(uint8_t quality) {
  switch (quality) {
    case 0:
      return TraceParameters{0, 1, 3};
    case 2:
      return TraceParameters{0, 2, 5};
    case 3:
      return TraceParameters{1, 2, 8};
    case 5:
      return TraceParameters{2, 2, 16};
    default:
      return std::nullopt;
  }
}

std::optional<std::array<double, 3>> TraceFootprint(ScanlineFrame& frame, const RayScene& scene,
                                                    const RayTriangle& triangle,
                                                    std::span<const Vec3> points,
                                                    const TraceParameters& parameters,
                                                    std::optional<Vec3> perturbation) {
  if (parameters.levels > kMostRayLevels || parameters.levels < 1) return std::nullopt;
  if (points.empty() || points.size() > 4) return RayColour{};

  // Parts wait here instead of on the host's stack; each split adds at most three.
  constexpr size_t kMostPending = 16;
  std::array<PendingFootprint, kMostPending> pending;
  size_t waiting = 1;
  pending[0].count = static_cast<int>(points.size());
  std::copy(points.begin(), points.end(), pending[0].points.begin());

  RayColour sum{};
  while (waiting > 0) {
    const PendingFootprint part = pending[--waiting];
    FootprintTrace trace(frame, scene, triangle, parameters, part.depth, part.count > 1,
                         perturbation);
    const FootprintResult result =
        trace.Run(std::span(part.points).first(static_cast<size_t>(part.count)));
    if (result.outcome == Outcome::Failed) return std::nullopt;
    if (result.outcome == Outcome::Colour) {
      for (size_t c = 0; c < 3; ++c) sum[c] += result.colour[c] * part.weight;
      continue;
    }
    const std::optional<std::array<PendingFootprint, 4>> parts = SplitFootprint(part);
    if (!parts || waiting + parts->size() > kMostPending) return std::nullopt;
    for (const PendingFootprint& p : *parts) pending[waiting++] = p;
  }
  return sum;
}

std::optional<std::array<uint8_t, 3>> TracePixel(ScanlineFrame& frame, const RayScene& scene,
                                                 const RayTriangle& triangle,
                                                 const std::array<Vec3, 4>& corners,
                                                 std::span<const Vec3> perturbations) {
  if (!triangle.surface) return std::nullopt;
  const std::optional<TraceParameters> parameters =
      TraceParametersFor(TraceQualityOf(*triangle.surface));
  if (!parameters) return std::nullopt;

  // The footprint's distinct corners, first of equal ones kept.
  std::array<Vec3, 4> points;
  size_t count = 0;
  for (const Vec3& corner : corners) {
    if (std::find(points.begin(), points.begin() + static_cast<ptrdiff_t>(count), corner) ==
        points.begin() + static_cast<ptrdiff_t>(count)) {
      points[count++] = corner;
    }
  }

  const size_t samples = std::max<size_t>(1, perturbations.size());
  RayColour sum{};
  for (size_t i = 0; i < samples; ++i) {
    const std::optional<Vec3> tilt =
        perturbations.empty() ? std::nullopt : std::optional(perturbations[i]);
    const std::optional<RayColour> colour =
        TraceFootprint(frame, scene, triangle, std::span(points).first(count), *parameters, tilt);
    if (!colour) return std::nullopt;
    for (size_t c = 0; c < 3; ++c) sum[c] += (*colour)[c];
  }
  if (samples > 1) {
    for (double& c : sum) c *= 1.0 / static_cast<double>(samples);
  }
  return std::array<uint8_t, 3>{ColourToByte(sum[2]), ColourToByte(sum[1]), ColourToByte(sum[0])};
}

std::optional<std::array<uint8_t, 3>> TraceScreenPixel(ScanlineFrame& frame, const RayScene& scene,
                                                       const RayTriangle& triangle, int32_t x,
                                                       int32_t line, DepthCode depth,
                                                       const PixelBumps* bumps) {
  // A point on each corner's line of sight, in eye space, and the line's direction.
  const Vec3d n = triangle.planeNormal.As<double>();
  std::array<Vec3, 4> corners;
  constexpr std::array<std::array<int, 2>, 4> kCorners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (size_t k = 0; k < corners.size(); ++k) {
    const PixelRecord corner{Saturate<int16_t>(x + kCorners[k][0]),
                             Saturate<int16_t>(line + kCorners[k][1]), depth};
    const Vec3d seen = ScreenToEye16(frame, corner).As<double>();
    // Without perspective the lines of sight are parallel to the view axis.
    const Vec3d origin = frame.depth.perspective ? Vec3d{} : Vec3d{seen.x, seen.y, 0};
    const Vec3d along = frame.depth.perspective ? seen : Vec3d{0, 0, 1};
    const double across = Dot(n, along);
    if (across == 0) return std::nullopt;
    const Vec3 point =
        (origin + along * ((triangle.planeConstant - Dot(n, origin)) / across)).As<float>();
    if (!IsFinite(point)) return std::nullopt;
    corners[k] = point;
  }

  // The bump samples' perturbations, where 8191 is a unit normal's length.
  constexpr float kTiltPerUnit = 0.00012208521f;
  std::array<Vec3, kMaxPixelBumpSamples> tilts;
  size_t count = 0;
  for (int i = 0; bumps && i < bumps->sampleCount && i < kMaxPixelBumpSamples; ++i) {
    const auto entry = static_cast<size_t>(bumps->sampleEntry[static_cast<size_t>(i)]);
    if (entry >= static_cast<size_t>(bumps->entryCount)) continue;
    const Vector16 p = bumps->entries[entry].perturbation;
    tilts[count++] =
        Vec3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)} *
        kTiltPerUnit;
  }
  return TracePixel(frame, scene, triangle, corners, std::span(tilts).first(count));
}

std::optional<EnvironmentCoords> RayEnvironmentCoords(const ScanlineFrame& frame,
                                                      const RayScene& scene, const Ray& ray) {
  // In place of the exact sphere crossing: the point a little beyond the sphere's reach.
  const Vec3d p = ray.origin.As<double>() - scene.centre.As<double>();
  const Vec3d d = ray.direction.As<double>();
  const double reach = scene.radius * RenderSettings().environmentReach - Dot(p, d) + 1.0;
  const Vec3d toward = p + d * reach;
  const double length = Length(toward);
  if (!IsFinite(toward) || !(length > 1e-20)) return std::nullopt;

  Vec3d r = frame.environment.viewToWorld.TransformDirection(toward / length);
  r.y = std::clamp(r.y, -1.0, 1.0);
  if (r.z >= 0 && r.z < 0.00001) r.z = 0.00001;
  if (r.z < 0 && r.z > -0.00001) r.z = -0.00001;
  return EnvironmentCoords{.u = Truncate(std::atan2(-r.x, r.z) * 65536 / (2 * kPi)),
                           .v = Truncate((std::asin(r.y) + kPi / 2) * 65536 / kPi)};
}

}  // namespace loomcast
