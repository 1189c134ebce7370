// The numbered file names of a picture sequence, such as "clip007".
#pragma once

#include <string>
#include <string_view>

namespace loomcast {

struct SequenceName {
  std::string base;
  int number = 1;
  int width = 0;  ///< The number is padded with zeros to this many digits.

  friend bool operator==(const SequenceName&, const SequenceName&) = default;
};

/// At most eight bytes: the number keeps its last five digits, and the base gives way to it.
[[nodiscard]] std::string FormatSequenceName(std::string_view base, int number, int width);

/// A name without trailing digits has the number 1. Only a leading zero gives a width.
[[nodiscard]] SequenceName SplitTrailingNumber(std::string_view name);

}  // namespace loomcast
