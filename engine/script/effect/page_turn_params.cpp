/*
 * Converts the parameters of a page turn to and from six lines of text, with degrees in the text
 * and radians in the struct. Both directions use the same order of lines, so formatted text can be
 * parsed again, to six significant digits.
 */
#include "engine/script/effect/page_turn_params.h"

#include <charconv>
#include <limits>

#include "engine/core/numeric.h"
#include "engine/core/text.h"

namespace loomcast {
namespace {

/// The line from its first digit or minus sign on.
std::string_view NumberText(std::span<const std::string> lines, size_t index) {
  const std::string_view line = index < lines.size() ? std::string_view(lines[index]) : "";
  // "begrad -2.5" gives "-2.5". A line without a number gives an empty text, because the minimum
  // keeps `substr` from throwing on `npos`.
  return line.substr(std::min(line.find_first_of("-0123456789"), line.size()));
}

/// Like "%g".
std::string FormatShortReal(double value) {
  char text[32];
  return {text, std::to_chars(text, std::end(text), value, std::chars_format::general, 6).ptr};
}

}  // namespace

PageTurnParams ParsePageTurnParams(std::span<const std::string> lines) {
  const auto integer = [lines](size_t index) {
    return ParseInteger(NumberText(lines, index)).value_or(0);
  };
  const auto real = [lines](size_t index) {
    const double value = ParseReal(NumberText(lines, index)).value_or(0);
    // A value too large for a float becomes 0 before the casts below, and so does a NaN, which
    // fails the comparison.
    return std::abs(value) <= std::numeric_limits<float>::max() ? value : 0;
  };
  return {.beginRadius = static_cast<float>(real(0)),
          .endRadius = static_cast<float>(real(1)),
          .beginAngle = static_cast<float>(ToRadians(real(2))),
          .endAngle = static_cast<float>(ToRadians(real(3))),
          .side = integer(4),
          .effect = static_cast<PageEffect>(integer(5))};
}

std::array<std::string, 6> FormatPageTurnParams(const PageTurnParams& params) {
  // The keywords must stay free of digits and minus signs, since `NumberText` starts at the first
  // one it meets.
  return {"begrad " + FormatShortReal(params.beginRadius),
          "endrad " + FormatShortReal(params.endRadius),
          "begangle " + FormatShortReal(ToDegrees(params.beginAngle)),
          "endangle " + FormatShortReal(ToDegrees(params.endAngle)),
          "A_side " + FormatInteger(params.side),
          "page effect " + FormatInteger(static_cast<int32_t>(params.effect))};
}

}  // namespace loomcast
