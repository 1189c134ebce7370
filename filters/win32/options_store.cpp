/*
 * Reads and writes one ini entry at a time through the Win32 profile calls, which need
 * zero-terminated strings, so each view is first copied into a temporary string that lives until
 * the call returns.
 */
#include "filters/options_store.h"

#include <windows.h>

namespace loomcast {

bool WriteFilterOption(std::string_view iniPath, std::string_view section, std::string_view key,
                       std::string_view value) {
  return WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                    std::string(value).c_str(), std::string(iniPath).c_str()) != 0;
}

std::optional<std::string> ReadFilterOption(std::string_view iniPath, std::string_view section,
                                            std::string_view key) {
  // A default that no entry can hold tells a missing entry from an empty one.
  constexpr char kMissing[] = "\n";
  char value[512];
  // The default also comes back when the file or section does not exist. An entry longer than 511
  // characters is cut to fit.
  GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), kMissing, value,
                           sizeof value, std::string(iniPath).c_str());
  if (std::string_view(value) == kMissing) return std::nullopt;
  return value;
}

}  // namespace loomcast
