// What the engine knows of the graphics-filter libraries: their formats with file patterns and
// filter files, the file types that the file-type library finds, and the names of the element
// codes that filters send.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "filters/filter_abi.h"

namespace loomcast {

struct FilterFormat {
  const char* name;
  const char* pattern;  ///< Patterns separated by ';'.
  const char* filter;
};

std::span<const FilterFormat> ExportFormats();
std::span<const FilterFormat> ImportFormats();

/// The rows that the file-type library chooses from; a row's code is its type number x 2^24 + 8.
std::span<const FileTypeRow> FileTypes();

/// The import filter that the file-type library names for the file: empty when it knows no type,
/// nothing when the library cannot be loaded (the host is told).
std::optional<std::string> FilterNameForFile(std::string_view fileName);

/// Each format's name and pattern, each ended by a zero, and one more zero at the end.
std::string BuildFileFilterString(std::span<const FilterFormat> formats);

/// Asks the user for a picture to import, starting in the filter folder.
std::optional<std::string> ChooseImportFile(FilterWord owner);

/// The name of an element code, or "Not defined[0x....]" for a code without one.
std::string ElementCodeName(uint16_t code);

}  // namespace loomcast
