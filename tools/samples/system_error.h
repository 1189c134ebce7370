// The reason that the system gave for the last failed call of this thread.
#pragma once

#include <string>

namespace loomcast::samples {

/// In the system's words, such as "No such file or directory".
[[nodiscard]] std::string LastSystemError();

}  // namespace loomcast::samples
