// The layout of a transition file (".vtd"): a header, then typed records up to the end of the file.
// docs/transition-file.md describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/flags.h"
#include "engine/core/text.h"
#include "engine/device/render_device.h"

namespace loomcast {

inline constexpr std::string_view kTransitionExtension = "vtd";
inline constexpr uint32_t kTransitionMagic = 'V' | '3' << 16;
inline constexpr int kMaxDirections = 8;

inline constexpr size_t kTransitionTextSize = 80;
using TransitionText = FixedText<kTransitionTextSize>;

/// The buttons of the direction pad that a transition offers. A pair is offered as one choice.
enum class DirectionFlag : uint32_t {
  Left = 1 << 0,
  Right = 1 << 1,
  Top = 1 << 2,
  Bottom = 1 << 3,
  TopLeft = 1 << 4,
  TopRight = 1 << 5,
  BottomLeft = 1 << 6,
  BottomRight = 1 << 7,
  LeftAndRight = 1 << 8,
  TopAndBottom = 1 << 9,
  TopLeftAndBottomRight = 1 << 10,
  TopRightAndBottomLeft = 1 << 11,
};
using DirectionMask = Flags<DirectionFlag>;

struct TransitionFileHeader {
  /// The unused bytes that end the header.
  static constexpr size_t kSpareSize = 32;

  TransitionText styleName;
  TransitionText volumeName;
  TransitionText defaultSound;
  DirectionMask directions;
  CullingMode culling = CullingMode::None;
};

enum class TransitionRecordType : uint32_t {
  Background = 1,
  Settings = 2,
  FirstImageSlot = 10,
  FirstScene = 1000,   ///< A scene file for each direction.
  FirstScript = 2000,  ///< A scene script for each direction.
};

/// The type of a later record of the run that starts with `first`.
constexpr TransitionRecordType operator+(TransitionRecordType first, int index) {
  return static_cast<TransitionRecordType>(ToUnderlying(first) + index);
}

struct BackgroundRecord {
  static constexpr size_t kSize = kTransitionTextSize + 4;

  TransitionText name;   ///< A colour or the path of a picture.
  bool present = false;  ///< The user may choose another.
};

struct ImageSlotRecord {
  static constexpr size_t kSize = 2 * kTransitionTextSize + 4;
  static constexpr uint32_t kHasLabel = 1 << 0;

  TransitionText label;  ///< Empty unless the user may choose another picture.
  TransitionText defaultFile;
};

/// What a kind of light gives.
enum class LightTerm : uint32_t { Diffuse = 1 << 0, Specular = 1 << 1 };

struct TransitionSettingsRecord {
  static constexpr size_t kSize = 20;

  int32_t diffuseSwitch = 1;
  int32_t specularSwitch = 1;
  Flags<LightTerm> pointLights, spotLights, distantLights;
};

}  // namespace loomcast
