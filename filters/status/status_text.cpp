#include "filters/status/status_text.h"

#include <cstdio>

#include "engine/core/path.h"
#include "platform/code_page.h"

namespace loomcast {
namespace {

constexpr std::string_view kEllipsis = "...";

/// The characters of `text`, each one or two bytes long, as byte offsets of their starts.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1) {
    starts.push_back(i);
  }
  return starts;
}

std::string DoubleAmpersands(std::string_view text) {
  std::string doubled;
  for (const size_t start : CharacterStarts(text)) {
    const size_t length = IsLeadByte(text[start]) && start + 1 < text.size() ? 2 : 1;
    doubled.append(text.substr(start, length));
    if (length == 1 && text[start] == '&') doubled += '&';
  }
  return doubled;
}

std::string ShortenName(std::string_view name, const TextFits& fits) {
  std::string text(name);
  while (!fits(text)) {
    std::optional<std::string> trimmed = TrimTextEnd(text);
    if (!trimmed) break;
    text = std::move(*trimmed);
  }
  return text;
}

}  // namespace

std::optional<std::string> TrimTextEnd(std::string_view text) {
  const std::vector<size_t> starts = CharacterStarts(text);
  if (starts.size() < 8) return std::nullopt;
  return std::string(text.substr(0, starts[starts.size() - 6])) + std::string(kEllipsis);
}

std::string ShortenPathText(std::string_view path, const TextFits& fits) {
  if (fits(path)) return std::string(path);
  const size_t first = FindFirstOf(path, "\\");
  if (first == std::string_view::npos) return ShortenName(path, fits);

  const std::string_view head = path.substr(0, first + 1);
  std::string_view rest = path.substr(first + 1);
  while (true) {
    const std::string text = std::string(head) + std::string(kEllipsis) + "\\" + std::string(rest);
    if (fits(text)) return text;
    const size_t next = FindFirstOf(rest, "\\");
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return ShortenName(rest, fits);
}

std::string ComposeItemText(std::string_view prefix, std::string_view name, std::string_view suffix,
                            const TextFits& fits) {
  const std::string lower = ToLower(name);
  std::string whole = std::string(prefix) + lower + std::string(suffix);
  if (!fits(whole)) {
    std::string_view kept = suffix;
    if (!fits(std::string(prefix) + std::string(suffix))) kept = {};
    const std::string shortened = ShortenPathText(lower, [&](std::string_view text) {
      return fits(std::string(prefix) + std::string(text) + std::string(kept));
    });
    whole = std::string(prefix) + shortened + std::string(kept);
  }
  return DoubleAmpersands(whole);
}

std::string FilterFormatCode(std::string_view filterPath) {
  std::string_view name = FileNameOf(filterPath);
  const size_t colon = FindLastOf(name, ":");
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  if (name.size() < 6) return {};
  return ToUpper(name.substr(2, 3));
}

namespace {

/// Walks a module's format string: `text` for each run of plain characters (and "%%"), then
/// `conversion` for each of the conversions that take an argument.
template <typename Text, typename Conversion>
void WalkModuleFormat(std::string_view format, Text&& text, Conversion&& conversion) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text(format[i]);
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() &&
           std::string_view("-+ #0123456789.lhL").find(format[j]) != std::string_view::npos) {
      ++j;
    }
    if (j == format.size()) break;
    i = j;
    if (format[j] == '%') {
      text('%');
    } else if (std::string_view("diuxXcs").find(format[j]) != std::string_view::npos) {
      conversion(format[j]);
    }
  }
}

}  // namespace

std::string ModuleTextConversions(std::string_view format) {
  std::string conversions;
  WalkModuleFormat(
      format, [](char) {}, [&](char conversion) { conversions += conversion; });
  return conversions;
}

std::string FormatModuleText(std::string_view format, std::span<const TextArgument> arguments) {
  std::string text;
  size_t next = 0;
  WalkModuleFormat(
      format, [&](char c) { text += c; },
      [&](char conversion) {
        if (next >= arguments.size()) return;
        const TextArgument& argument = arguments[next++];
        if (const auto* string = std::get_if<std::string_view>(&argument)) {
          text += *string;
          return;
        }
        const int64_t value = std::get<int64_t>(argument);
        char buffer[24];
        switch (conversion) {
          case 'u':
            std::snprintf(buffer, sizeof buffer, "%u", static_cast<uint32_t>(value));
            break;
          case 'x':
          case 'X':
            std::snprintf(buffer, sizeof buffer, conversion == 'x' ? "%x" : "%X",
                          static_cast<uint32_t>(value));
            break;
          case 'c':
            buffer[0] = static_cast<char>(value);
            buffer[1] = 0;
            break;
          default:
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        }
        text += buffer;
      });
  return text;
}

}  // namespace loomcast
