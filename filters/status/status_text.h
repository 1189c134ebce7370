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

/// One word of a module's argument record: a number, or the text whose address a %s takes.
using TextArgument = std::variant<int64_t, std::string_view>;

/// A double in an argument record fills this many words, the low word first.
inline constexpr size_t kWordsPerDouble = sizeof(double) / sizeof(intptr_t);

/// The argument words of a module's format string, one letter for each, in order: the letter of
/// the conversion that takes it, or '*' for a width or precision. "%d of %s" gives "ds", "%*.2f"
/// "*ff" where a double fills two words. A caller that holds raw words finds here which of them
/// are addresses of texts.
std::string ModuleTextConversions(std::string_view format);

/// Formats a string that another module supplied, as the printf family reads it, but without
/// trusting it: every conversion takes the words it would take there, so that the words after it
/// stay with their own conversions. %d %i %u %o %x %X %c %s %p and the doubles %e %f %g %a (and
/// their capitals) print, with their flags, width and precision (at most 1024); %n and the wide
/// text %S take their word and print nothing, as no word is trusted as an address to write or
/// read; %% prints '%'. A conversion with too few words left prints nothing, a text given for a
/// number prints as the text, and a number given for %s prints as %d would.
std::string FormatModuleText(std::string_view format, std::span<const TextArgument> arguments);

}  // namespace loomcast
