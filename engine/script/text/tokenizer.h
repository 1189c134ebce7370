// Taking a line of script text apart. Each reader takes what it has read off the front of `text`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace loomcast {

/// `text` from its first token character on; empty when the line or a comment comes first.
/// Tokens are made of letters, digits and `.:\+_#-`. Everything else separates them, Japanese
/// characters included.
[[nodiscard]] std::string_view SkipToToken(std::string_view text);

[[nodiscard]] std::optional<std::string_view> ReadToken(std::string_view& text);

/// What stands between the next two double quotes, or between the only one and the end of the line.
/// Nothing without a quote, or when the line ends or a `#` follows right after it.
[[nodiscard]] std::optional<std::string_view> ReadQuotedString(std::string_view& text);

/// The next token as a decimal integer.
[[nodiscard]] std::optional<int> ReadIntegerToken(std::string_view& text);

/// Fills `values` with the first numbers of `text`, whatever stands around them: "12, 5 deg" holds
/// two. Returns how many were read. A number too large for a float ends the reading.
size_t ReadNumbers(std::string_view text, std::span<float> values);

/// All `Count` numbers, or nothing.
template <size_t Count>
[[nodiscard]] std::optional<std::array<float, Count>> ReadNumbers(std::string_view text) {
  std::array<float, Count> values{};
  if (ReadNumbers(text, values) < Count) return std::nullopt;
  return values;
}

[[nodiscard]] std::optional<float> ReadNumber(std::string_view text);

}  // namespace loomcast
