// Text in code page 932, the encoding of every path and name in the engine.
//
// A character is one byte, or a lead byte and a trail byte. A trail byte can look like `\` or like
// a letter, so searching, folding case and cutting must go through these functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace loomcast {

constexpr bool IsLeadByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

/// Index of the first or last one-byte character that is among `characters`, or `npos`.
[[nodiscard]] size_t FindFirstOf(std::string_view text, std::string_view characters);
[[nodiscard]] size_t FindLastOf(std::string_view text, std::string_view characters);

/// Whether the last character of `text` is a one-byte character among `characters`.
[[nodiscard]] bool EndsWithOneOf(std::string_view text, std::string_view characters);

/// The longest start of `text` that has at most `maxBytes` bytes and splits no character.
[[nodiscard]] std::string_view CutToBytes(std::string_view text, size_t maxBytes);

/// Case applies to the ASCII letters only.
[[nodiscard]] std::string ToLower(std::string_view text);
[[nodiscard]] std::string ToUpper(std::string_view text);
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace loomcast
