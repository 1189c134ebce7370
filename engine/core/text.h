// Names and numbers as text. Text is in code page 932, and the host's locale has no say in it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace loomcast {

constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

[[nodiscard]] std::string_view TrimLeft(std::string_view text);
[[nodiscard]] std::string_view Trim(std::string_view text);

/// The text of a fixed-size field, which ends at its first zero byte or else with the field.
constexpr std::string_view UpToZero(std::string_view field) {
  return field.substr(0, field.find('\0'));
}

/// Takes white space and `word`, in either case, off the front of `text` if it starts with them.
[[nodiscard]] bool TakeWord(std::string_view& text, std::string_view word);

/// Each takes white space, a sign and a decimal number off the front of `text`; without a number
/// it answers nothing and leaves `text` alone. An integer saturates. A real may have a fraction
/// and an exponent, and must be finite.
[[nodiscard]] std::optional<int32_t> TakeInteger(std::string_view& text);
[[nodiscard]] std::optional<double> TakeReal(std::string_view& text);

/// The same for the number at the front of a text whose rest does not matter.
[[nodiscard]] inline std::optional<int32_t> ParseInteger(std::string_view text) {
  return TakeInteger(text);
}
[[nodiscard]] inline std::optional<double> ParseReal(std::string_view text) {
  return TakeReal(text);
}

/// Like "%.*f".
[[nodiscard]] std::string FormatReal(double value, int decimals);
/// Like "%0*d".
[[nodiscard]] std::string FormatInteger(int64_t value, int minDigits = 1);

/// A text inside a record, in a field of `Size` bytes with its terminator. Longer texts are cut
/// between characters, and unused bytes are zero.
template <size_t Size>
class FixedText {
 public:
  static constexpr size_t kMaxLength = Size - 1;

  constexpr FixedText() = default;
  FixedText(std::string_view text) {
    std::ranges::copy(CutToBytes(UpToZero(text), kMaxLength), bytes_.begin());
  }
  FixedText(const char* text) : FixedText(std::string_view(text)) {}
  FixedText(const std::string& text) : FixedText(std::string_view(text)) {}

  constexpr std::string_view View() const { return bytes_.data(); }
  constexpr operator std::string_view() const { return View(); }
  constexpr bool IsEmpty() const { return bytes_[0] == '\0'; }
  /// The whole field, as a file stores it.
  constexpr std::string_view Field() const { return {bytes_.data(), Size}; }

  constexpr bool operator==(const FixedText&) const = default;
  constexpr bool operator==(std::string_view text) const { return View() == text; }
  constexpr bool operator==(const char* text) const { return View() == text; }
  constexpr bool operator==(const std::string& text) const { return View() == text; }

 private:
  std::array<char, Size> bytes_{};
};

}  // namespace loomcast
