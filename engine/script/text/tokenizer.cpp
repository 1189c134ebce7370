/*
 * Cuts tokens, quoted strings and numbers out of script text. The token and string readers move
 * the caller's view past what they took, so calls in a row walk along the line. The number readers
 * work on a blanked copy and leave the caller's view alone.
 */
#include "engine/script/text/tokenizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/text.h"

namespace loomcast {
namespace {

bool IsTokenCharacter(char c) {
  constexpr std::string_view kPunctuation = ".:\\+_#-\4";
  // A # inside a token belongs to it: "a#b" is one token, while in "a #b" it starts a comment.
  return IsLetter(c) || IsDigit(c) || kPunctuation.find(c) != std::string_view::npos;
}

/// `text` with blanks in place of everything that cannot be part of a number.
std::string CleanNumberText(std::string_view text) {
  std::string cleaned(text);
  char previous = ' ';
  for (char& c : cleaned) {
    // An e counts only right after a digit and a + only after such an e, so "1e+3" stays whole and
    // "deg" goes blank.
    const bool keep = IsDigit(c) || c == '.' || c == '-' || (c == 'e' && IsDigit(previous)) ||
                      (c == '+' && previous == 'e');
    if (!keep) c = ' ';
    previous = c;
  }
  return cleaned;
}

}  // namespace

std::string_view SkipToToken(std::string_view text) {
  while (!text.empty() && text.front() != '\n' && text.front() != '#') {
    if (IsTokenCharacter(text.front())) return text;
    // Both bytes go at once, or a trail byte that looks like a letter would start a token.
    text.remove_prefix(IsLeadByte(text.front()) && text.size() > 1 ? 2 : 1);
  }
  return {};
}

std::optional<std::string_view> ReadToken(std::string_view& text) {
  text = SkipToToken(text);
  if (text.empty()) return std::nullopt;
  const std::string_view token(text.begin(), std::ranges::find_if_not(text, IsTokenCharacter));
  text.remove_prefix(token.size());
  return token;
}

// The view stays as it was when nothing is returned. Two quotes in a row give an empty string, not
// nothing.
std::optional<std::string_view> ReadQuotedString(std::string_view& text) {
  const size_t opening = text.find('"');
  if (opening == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(opening + 1);
  if (rest.empty() || rest.find_first_of("#\r\n") == 0) return std::nullopt;

  const size_t closing = rest.find('"');
  if (closing == std::string_view::npos) {
    text = {};
    return rest.substr(0, rest.find_first_of("\r\n"));
  }
  text = rest.substr(closing + 1);
  return rest.substr(0, closing);
}

std::optional<int> ReadIntegerToken(std::string_view& text) {
  // The token is used up even when it is not an integer.
  return ParseInteger(ReadToken(text).value_or(""));
}

size_t ReadNumbers(std::string_view text, std::span<float> values) {
  const std::string cleaned = CleanNumberText(text);
  std::string_view rest = cleaned;
  size_t count = 0;
  for (; count < values.size(); ++count) {
    const std::optional<double> number = TakeReal(rest);
    if (!number || std::abs(*number) > std::numeric_limits<float>::max()) break;
    values[count] = static_cast<float>(*number);
  }
  return count;
}

std::optional<float> ReadNumber(std::string_view text) {
  const auto numbers = ReadNumbers<1>(text);
  return numbers ? std::optional(numbers->front()) : std::nullopt;
}

}  // namespace loomcast
