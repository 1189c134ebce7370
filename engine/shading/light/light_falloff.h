// How light falls off, the same for every lighting path: the spot cone, attenuation with distance
// (exp(-k d^2.5), with a table per light that turns the law into a search), and the soft edge that
// spreads the terminator over a few degrees.
//
// Points, directions and positions are in eye space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/vector.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/shading/material_render_record.h"

namespace loomcast {

/// How the render options let a kind of light take part; the ambient light has no options.
LightKindOptions KindOptionsOf(RenderLightType type);

/// The spot fields of `light`: cone cosines, falloff slope, exponent and their fixed-point copies.
void SetupSpotCone(const LightRecord& record, RenderLight& light);

/// 0 outside the outer cone, linear in the soft band, a power of the cosine inside it.
double SpotFactor(const RenderLight& light, Vec3 unitDirection);
/// The same for the direction from the light's position to `point`.
double SpotFactorToPoint(const RenderLight& light, Vec3 point);

/// k of exp(-k d^2.5), so that the light has fallen to 1/510 at `distance`; 0 for distance 0.
double AttenuationCoefficient(double distance);
/// exp(-k d^2.5); 0 for a light whose coefficient is 0.
double AttenuationFactor(const RenderLight& light, double distance);
/// `AttenuationFactor` as 0..255.
int AttenuationStep(const RenderLight& light, double distance);

/// Entries in one light's attenuation table.
inline constexpr int kAttenuationSteps = 254;

/// For j = 1..254, the squared distance at which the light's attenuation equals j / 255, into
/// `table[j - 1]` (decreasing). Writes nothing for a light that does not attenuate.
void FillAttenuationTable(const RenderLight& light, std::span<float, kAttenuationSteps> table);

/// The clamped cosine a / 255 averaged over a window of +-`spread` degrees: 0..255.
int SoftEdgeValue(int spread, int a);

/// `SoftEdgeValue` of one spread for a = -255..255.
class SoftEdgeTable {
 public:
  static constexpr int kEntries = 511;

  SoftEdgeTable() = default;
  /// Without storage each lookup computes its value.
  explicit SoftEdgeTable(int spread) : spread_(spread) {}
  SoftEdgeTable(std::span<uint16_t, kEntries> storage, int spread);

  /// Indices beyond +-255 give the value of 255.
  int Lookup(int a) const;
  bool HasSpread() const { return spread_ != 0; }

 private:
  std::span<const uint16_t> values_;
  int spread_ = 0;
};

/// The soft-edge values of the spread that frames last used, kept between frames: each value
/// averages dozens of cosines, and a scene's spread seldom changes. One frame at a time holds
/// them; a frame nested inside it builds its own.
class SoftEdgeCache {
 public:
  SoftEdgeCache() = default;
  SoftEdgeCache(const SoftEdgeCache&) = delete;
  SoftEdgeCache& operator=(const SoftEdgeCache&) = delete;

  /// The table of `spread`, built now unless the kept values are of that spread; none while
  /// another frame holds it. Valid until `Return`.
  [[nodiscard]] std::optional<SoftEdgeTable> Lend(int spread);
  void Return() { lent_ = false; }

 private:
  std::array<uint16_t, SoftEdgeTable::kEntries> values_{};
  std::optional<SoftEdgeTable> table_;  ///< Over `values_`, once built.
  int spread_ = 0;
  bool lent_ = false;
};

}  // namespace loomcast
