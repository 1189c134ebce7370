// The unit in which lengths are shown and written. One scene unit is 1/40 foot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/text.h"

namespace loomcast {

enum class LengthUnit : int32_t {
  None = 0,
  Feet = 1,
  Inches = 2,
  Yards = 3,
  Millimetres = 4,
  Centimetres = 5,
  Metres = 6,
  UserDefined = 7,
};

inline constexpr float kSceneUnitsPerFoot = 40;

struct LengthUnitInfo {
  std::string_view name;  ///< Two characters.
  float feet;             ///< The length of one unit; 0 where there is none.
  int32_t step;           ///< The decimal step of displayed values.
};

/// Indexed by `LengthUnit`.
inline constexpr std::array<LengthUnitInfo, 8> kLengthUnits = {{
    {"  ", 0, 1},
    {"ft", 1, 1},
    {"in", 0.0833333358f, 10},
    {"yd", 3, 1},
    {"mm", 0.00328083988f, 100},
    {"cm", 0.0328084007f, 10},
    {"m ", 3.28083992f, 1},
    {"UD", 0, 1},
}};

/// The unit of that name, case and all; a one-letter name needs no blank.
[[nodiscard]] std::optional<LengthUnit> FindLengthUnit(std::string_view name);

struct LengthUnitSettings {
  FixedText<8> name = "ft";
  LengthUnit unit = LengthUnit::Feet;
  int32_t step = 1;
  float unitsPerSceneUnit = 0.3f;

  bool operator==(const LengthUnitSettings&) const = default;
};

LengthUnitSettings& SceneLengthUnit();

/// Derives the other settings from the name. A name without a length means feet.
void ApplyLengthUnit();

}  // namespace loomcast
