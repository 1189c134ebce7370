// The filters' options: entries of named sections in ini files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace loomcast {

/// Adds or replaces the entry. False when the file cannot be written.
[[nodiscard]] bool WriteFilterOption(std::string_view iniPath, std::string_view section,
                                     std::string_view key, std::string_view value);

/// Nothing when the file, the section or the entry is missing.
[[nodiscard]] std::optional<std::string> ReadFilterOption(std::string_view iniPath,
                                                          std::string_view section,
                                                          std::string_view key);

}  // namespace loomcast
