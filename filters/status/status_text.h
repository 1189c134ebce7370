// Texts of the status window and the filters' messages, made without a window: shortening a path
// to a width, the code of a filter, and formatting strings that come from another module.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace loomcast {

/// Whether a text fits, in whatever unit the caller measures.
using TextFits = std::function<bool(std::string_view)>;

/// Drops the last six characters and appends "..."; nothing for a text shorter than 8
/// characters.
std::optional<std::string> TrimTextEnd(std::string_view text);

/// Keeps the path up to its first backslash, then "...", then as many of the last folders as fit;
/// with only the file name left, trims its end until it fits or cannot be shortened.
std::string ShortenPathText(std::string_view path, const TextFits& fits);

/// prefix + name + suffix, the name in lower case and shortened so that the whole fits; when the
/// prefix alone leaves no room, the suffix is dropped. Every "&" is doubled, so that it shows.
std::string ComposeItemText(std::string_view prefix, std::string_view name, std::string_view suffix,
                            const TextFits& fits);

/// Characters 2, 3 and 4 of the filter's file name, upper-cased: "ibbmp2.flt" gives "BMP".
/// Empty for a name shorter than 6 characters.
std::string FilterFormatCode(std::string_view filterPath);

using TextArgument = std::variant<int64_t, std::string_view>;

/// The conversions of a module's format string that take an argument, in order: "%d of %s" gives
/// "ds". A caller that holds raw words finds here which of them are addresses of texts.
std::string ModuleTextConversions(std::string_view format);

/// Formats a string that another module supplied, so it is not trusted as a format: only %d, %i,
/// %u, %x, %X, %c, %s and %% convert, each taking the next argument (none left prints nothing),
/// flags, width and length letters are read and ignored, and a number given for %s prints as a
/// number.
std::string FormatModuleText(std::string_view format, std::span<const TextArgument> arguments);

}  // namespace loomcast
