// The samples' sounds: noise through a filter that opens and closes again.
#pragma once

#include <string_view>

namespace loomcast::samples {

struct Sound {
  std::string_view name;  ///< Of its file, without the extension.
  double seconds;
  double brightness;  ///< How far the filter opens, from 0 to 1.
};

inline constexpr Sound kWhoosh{"Whoosh", 0.9, 0.12};
inline constexpr Sound kPaper{"Paper", 0.5, 0.7};

/// As a ".wav" file.
[[nodiscard]] bool WriteSound(const Sound& sound, std::string_view path);

}  // namespace loomcast::samples
