// The records of the shadow maps: the frame's map resolution and test settings, the 64 x 64 depth
// tiles, and what a light keeps of its maps for the shadow test.
//
// A map is 2^b texels square (b = 9, 10 or 11), cut into 64 x 64 tiles that exist only where a
// caster was drawn. Depths are 16-bit fractions of the light's depth range, 0 nearest; the word
// `kNoShadowDepth` means that nothing there shadows. Tiles come from the frame's arena and stay
// valid until it is released.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/core/matrix.h"
#include "engine/shading/frame_arena.h"

namespace loomcast {

inline constexpr int kShadowTileBits = 6;
inline constexpr int kShadowTileSide = 1 << kShadowTileBits;
inline constexpr int kShadowTileTexels = kShadowTileSide * kShadowTileSide;
inline constexpr uint16_t kNoShadowDepth = 0xFFFF;

/// Texels in row-major order: row (r & 63), column (c & 63).
struct ShadowTile {
  static constexpr ArenaKind kArenaKind = ArenaKind::ShadowNode;

  ShadowTile* next = nullptr;  ///< The free list's link.
  std::array<uint16_t, kShadowTileTexels> depth;
};

/// The maps' resolution and the test's window for the frame, from the scene's shadow settings and
/// the frame size. `active` is false when the frame makes no maps.
struct ShadowFrameState {
  bool active = false;
  int mapBits = 9;  ///< Maps are 2^mapBits texels square.
  uint32_t texelMask = 511;
  int tileShift = 3;         ///< Tiles per map row = 2^tileShift.
  int tableShift = 6;        ///< Tiles per face = 2^tableShift.
  int sampleExponent = 4;    ///< n: the test takes 2^(n-1) x 2^(n-1) samples.
  int softnessExponent = 2;  ///< s: the window's half-width is 2^(b+s-11) texels.
  int32_t depthBias = 60;    ///< In 1/65535 of the depth range.
  /// Off while mirror pictures and environment faces render: lights take no catchers' map, and
  /// catchers are drawn as the surfaces they are.
  bool secondMapsAllowed = true;
};

/// Which of a light's two maps: every caster, or only the shadow-catcher models.
enum class ShadowMapIndex : uint8_t {
  AllCasters = 0,
  Catchers = 1,
};

/// What a light keeps of its maps for the rest of the frame.
struct LightShadowMaps {
  /// Eye space to light space: rotation and translation in the upper three rows.
  Matrix4 lightMatrix;
  float scale = 0;  ///< Map texels per unit of projected light space (S).
  /// Light-space depth times this is the depth fraction 0..1.
  double depthScale = 1;
  /// Per face (6 for a point light, else 1) and tile, null where empty; empty spans for a map
  /// that was not built.
  std::array<std::span<ShadowTile*>, 2> tiles;
};

}  // namespace loomcast
