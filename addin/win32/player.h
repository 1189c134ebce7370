// The player: the separate program that shows a presentation with its 3D transitions. Its folder
// also holds the capture program, the transition files and the sounds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace loomcast {

inline constexpr char kPlayerProgram[] = "LMCPlay.exe";

// These end in a backslash, and are unknown when the player is not installed.
[[nodiscard]] std::optional<std::string> GetTransitionsFolder();
[[nodiscard]] std::optional<std::string> GetSoundsFolder();

// These do not wait for the program, and do not report one that fails to start.
void StartPlayer(std::string_view commandSwitch);
void StartCapture();

}  // namespace loomcast
