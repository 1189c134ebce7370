/*
 * Scans text from the front one character at a time, stepping over trail bytes with CharacterSize,
 * so that none is mistaken for a letter or a separator. Searching, cutting and case mapping share
 * that step; EqualsIgnoringCase tracks trail bytes with a flag instead.
 */
#include "platform/code_page.h"

#include <algorithm>

namespace loomcast {
namespace {

constexpr size_t kNotFound = std::string_view::npos;

size_t CharacterSize(char first) { return IsLeadByte(first) ? 2 : 1; }

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string MapLetters(std::string_view text, char (*map)(char)) {
  std::string result(text);
  // The step reads the byte after mapping, which works because the maps leave lead bytes
  // unchanged.
  for (size_t i = 0; i < result.size(); i += CharacterSize(result[i])) result[i] = map(result[i]);
  return result;
}

}  // namespace

size_t FindFirstOf(std::string_view text, std::string_view characters) {
  for (size_t i = 0; i < text.size(); i += CharacterSize(text[i])) {
    if (characters.find(text[i]) != kNotFound) return i;
  }
  return kNotFound;
}

size_t FindLastOf(std::string_view text, std::string_view characters) {
  // Only a scan from the front can tell a trail byte from a character.
  size_t last = kNotFound;
  for (size_t i = 0; i < text.size(); i += CharacterSize(text[i])) {
    if (characters.find(text[i]) != kNotFound) last = i;
  }
  return last;
}

bool EndsWithOneOf(std::string_view text, std::string_view characters) {
  // Without the test for empty text, size() - 1 would wrap to npos and match a failed search.
  return !text.empty() && FindLastOf(text, characters) == text.size() - 1;
}

std::string_view CutToBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // With the bytes 0x83 0x5C 0x41 and a limit of 1, the first character does not fit and the
  // result is empty.
  size_t end = 0;
  while (end + CharacterSize(text[end]) <= maxBytes) end += CharacterSize(text[end]);
  return text.substr(0, end);
}

std::string ToLower(std::string_view text) { return MapLetters(text, LowerLetter); }

std::string ToUpper(std::string_view text) { return MapLetters(text, UpperLetter); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  bool isTrailByte = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (isTrailByte ? a[i] != b[i] : LowerLetter(a[i]) != LowerLetter(b[i])) return false;
    // The bytes so far matched, so a lead byte in a is one in b too, and one flag serves both.
    isTrailByte = !isTrailByte && IsLeadByte(a[i]);
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, and the sizes then differ.
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace loomcast
