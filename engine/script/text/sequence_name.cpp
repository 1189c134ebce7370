#include "engine/script/text/sequence_name.h"

#include <algorithm>

#include "engine/core/text.h"

namespace loomcast {

std::string FormatSequenceName(std::string_view base, int number, int width) {
  constexpr size_t kMaxName = 8;
  constexpr int kMaxDigits = 5;
  std::string digits = FormatInteger(number, std::clamp(width, 1, kMaxDigits));
  if (digits.size() > kMaxDigits) digits.erase(0, digits.size() - kMaxDigits);
  return std::string(CutToBytes(base, kMaxName - digits.size())) + digits;
}

SequenceName SplitTrailingNumber(std::string_view name) {
  // No trail byte of a two-byte character is a digit, so searching from the end is safe.
  const size_t baseLength = name.find_last_not_of("0123456789") + 1;
  const std::string_view digits = name.substr(baseLength);
  return {.base = std::string(name.substr(0, baseLength)),
          .number = ParseInteger(digits).value_or(1),
          .width = digits.starts_with('0') ? static_cast<int>(digits.size()) : 0};
}

}  // namespace loomcast
