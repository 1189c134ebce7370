/*
 * Looks up length units by name and derives the shared display settings from the chosen one. After
 * changing the name, call `ApplyLengthUnit` to bring the other settings into line.
 */
#include "engine/core/length_unit.h"

#include "engine/core/flags.h"

namespace loomcast {

std::optional<LengthUnit> FindLengthUnit(std::string_view name) {
  std::string padded(name);
  // "m" becomes "m " to match the table. Longer names are not cut, so they match nothing.
  if (padded.size() < 2) padded.resize(2, ' ');
  const auto entry = std::ranges::find(kLengthUnits, padded, &LengthUnitInfo::name);
  if (entry == kLengthUnits.end()) return std::nullopt;
  return static_cast<LengthUnit>(entry - kLengthUnits.begin());
}

LengthUnitSettings& SceneLengthUnit() {
  static LengthUnitSettings settings;
  return settings;
}

void ApplyLengthUnit() {
  LengthUnitSettings& settings = SceneLengthUnit();
  settings.unit = FindLengthUnit(settings.name).value_or(LengthUnit::None);
  // `UD` is a known name with no length, and would divide by zero below.
  if (kLengthUnits[ToUnderlying(settings.unit)].feet == 0) settings.unit = LengthUnit::Feet;

  const LengthUnitInfo& info = kLengthUnits[ToUnderlying(settings.unit)];
  settings.step = info.step;
  // For inches this is 1 / (0.0833 * 40) = 0.3.
  settings.unitsPerSceneUnit = static_cast<float>(1 / (double{info.feet} * kSceneUnitsPerFoot));
}

}  // namespace loomcast
