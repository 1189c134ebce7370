// The samples' names are written in UTF-8, and stored in code page 932.
#pragma once

#include <string>
#include <string_view>

namespace loomcast::samples {

std::string ToCodePage932(std::string_view utf8);

}  // namespace loomcast::samples
