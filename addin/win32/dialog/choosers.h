// Windows' own dialogs for choosing a file and a colour. Both answer nothing when cancelled.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace loomcast {

/// The full path of a file that exists, short enough for a slide tag. The text `filterId` lists
/// descriptions and patterns, each ended by "|".
[[nodiscard]] std::optional<std::string> BrowseForFile(HWND owner, int filterId,
                                                       std::string_view initialFile = {});

[[nodiscard]] std::optional<COLORREF> BrowseForColour(HWND owner, COLORREF initial);

}  // namespace loomcast
