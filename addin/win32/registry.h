// The add-in's settings, and the installer's record of where a program is.
//
// Anyone can edit the registry, so a value of the wrong type or size counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace loomcast {

// Settings live in HKEY_CURRENT_USER\Software\Tavimoor\Loomcast, which is created when missing.

/// A text setting that, with its terminator, fits `capacity` bytes.
[[nodiscard]] std::optional<std::string> ReadProductValue(const char* name, size_t capacity);
[[nodiscard]] std::optional<uint32_t> ReadProductNumber(const char* name);
[[nodiscard]] bool WriteProductString(const char* name, const std::string& text);
[[nodiscard]] bool WriteProductNumber(const char* name, uint32_t value);

// An installed program has a key, named after its file, under Windows' "App Paths".

/// The full path of `program`; never empty.
[[nodiscard]] std::optional<std::string> ReadAppPathValue(const char* program);

/// The folder of `program`, ending in a backslash.
[[nodiscard]] std::optional<std::string> GetAppFolder(const char* program);

}  // namespace loomcast
