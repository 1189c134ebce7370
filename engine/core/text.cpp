/*
 * Takes words and numbers off the front of a string view, and writes numbers as text. The takers
 * read from a local view and move the caller's only once they have succeeded, so a caller can try
 * one form after another on the same text.
 */
#include "engine/core/text.h"

#include <charconv>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// Takes white space and a sign off the front of `text`, and says whether it was a minus.
bool TakeSign(std::string_view& text) {
  text = TrimLeft(text);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  return negative;
}

}  // namespace

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  // No trail byte looks like white space.
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return TrimLeft(text);
}

bool TakeWord(std::string_view& text, std::string_view word) {
  const std::string_view rest = TrimLeft(text);
  if (!StartsWithIgnoringCase(rest, word)) return false;
  text = rest.substr(word.size());
  return true;
}

std::optional<int32_t> TakeInteger(std::string_view& text) {
  std::string_view rest = text;
  const bool negative = TakeSign(rest);
  if (rest.empty() || !IsDigit(rest.front())) return std::nullopt;
  int64_t magnitude = 0;
  for (; !rest.empty() && IsDigit(rest.front()); rest.remove_prefix(1)) {
    // The cap keeps a long run of digits from overflowing 64 bits, yet lies outside the 32-bit
    // signed range, so 99999999999 still saturates to 2147483647. The surplus digits are consumed
    // too.
    magnitude = std::min<int64_t>(magnitude * 10 + (rest.front() - '0'), UINT32_MAX);
  }
  text = rest;
  return Saturate<int32_t>(negative ? -magnitude : magnitude);
}

std::optional<double> TakeReal(std::string_view& text) {
  std::string_view rest = text;
  const bool negative = TakeSign(rest);
  // `from_chars` would itself accept a minus, "inf" or "nan"; this test turns away "--5" and the
  // names.
  if (rest.empty() || !(IsDigit(rest.front()) || rest.front() == '.')) return std::nullopt;
  double magnitude = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
  if (error != std::errc()) return std::nullopt;
  text = rest.substr(end - rest.data());
  return negative ? -magnitude : magnitude;
}

std::string FormatReal(double value, int decimals) {
  // The largest double has 309 digits before the point; a minus and the point make 311.
  constexpr int kLongestWholePart = 311;
  std::string text(kLongestWholePart + decimals, '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, decimals);
  text.resize(result.ptr - text.data());
  return text;
}

std::string FormatInteger(int64_t value, int minDigits) {
  std::string text = std::to_string(value);
  // The zeros go after a minus, and the sign counts towards the width: -5 at width 3 becomes
  // "-05".
  if (std::ssize(text) < minDigits) text.insert(value < 0 ? 1 : 0, minDigits - text.size(), '0');
  return text;
}

}  // namespace loomcast
