// The stand-in host keeps its texts in UTF-8, so that they can be printed and written in sources.
#pragma once

#include <string>
#include <string_view>

namespace loomcast::host {

std::string ToUtf8(std::wstring_view text);
std::wstring ToUtf16(std::string_view text);

}  // namespace loomcast::host
