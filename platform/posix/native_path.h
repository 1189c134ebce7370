// Translation between the engine's Windows paths and Linux paths. The drive Z: is the root folder.
#pragma once

#include <string>
#include <string_view>

namespace loomcast {

/// The absolute UTF-8 path for an engine path. Each part that exists takes the case it has on
/// disk. Empty for a path that cannot exist here: another drive, a network share, bad encoding.
[[nodiscard]] std::string ToNativePath(std::string_view path);

/// The engine path for a UTF-8 path or name; empty when code page 932 cannot spell it.
[[nodiscard]] std::string FromNativePath(std::string_view native);

}  // namespace loomcast
