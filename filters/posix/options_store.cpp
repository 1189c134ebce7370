/*
 * Reads and rewrites ini files line by line. Both public functions load the whole file through
 * `ReadLines` and use the same section and entry tests, so names match alike in both. A write
 * edits the lines in memory and then creates the file anew from them, so other lines keep their
 * text but end in CR LF. Nothing is cached between calls.
 */
#include "filters/options_store.h"

#include <vector>

#include "engine/core/text.h"
#include "platform/code_page.h"
#include "platform/file.h"

namespace loomcast {
namespace {

// A file that cannot be opened gives no lines, just like an empty one, so the first write of an
// option can start from nothing. Lines may end in LF or CR LF. Blank lines are kept, so that a
// rewrite preserves them, but a line end at the very end of the file adds no further line.
std::vector<std::string> ReadLines(std::string_view path) {
  std::vector<std::string> lines;
  File file;
  if (!file.Open(path, FileAccess::Read)) return lines;
  std::string text;
  uint8_t buffer[4096];
  for (size_t read; (read = file.Read(buffer)) > 0;) text.append(buffer, buffer + read);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsSection(std::string_view line, std::string_view section) {
  line = Trimmed(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
         EqualsIgnoringCase(Trimmed(line.substr(1, line.size() - 2)), section);
}

// Looks only at the opening bracket, so a line such as `[abc` ends the section before it, though
// `IsSection` matches it to no name.
bool IsAnySection(std::string_view line) { return Trimmed(line).starts_with('['); }

/// The value, when the line is an entry named `key`.
std::optional<std::string_view> EntryValue(std::string_view line, std::string_view key) {
  // The first `=` splits the line: `path = a=b` has the key `path` and the value `a=b`.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (!EqualsIgnoringCase(Trimmed(line.substr(0, equals)), key)) return std::nullopt;
  return Trimmed(line.substr(equals + 1));
}

}  // namespace

bool WriteFilterOption(std::string_view iniPath, std::string_view section, std::string_view key,
                       std::string_view value) {
  std::vector<std::string> lines = ReadLines(iniPath);
  const std::string entry = std::string(key) + "=" + std::string(value);
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return IsSection(line, section); });
  if (it == lines.end()) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  } else {
    auto end = std::find_if(it + 1, lines.end(), IsAnySection);
    auto found = std::find_if(it + 1, end,
                              [&](const std::string& l) { return EntryValue(l, key).has_value(); });
    if (found != end) {
      *found = entry;
    } else {
      // `end` is the next header or the end of the file, so the new entry becomes the last line of
      // its own section.
      lines.insert(end, entry);
    }
  }

  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  File file;
  return file.Open(iniPath, FileAccess::Create) &&
         file.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::optional<std::string> ReadFilterOption(std::string_view iniPath, std::string_view section,
                                            std::string_view key) {
  bool inSection = false;
  for (const std::string& line : ReadLines(iniPath)) {
    if (IsAnySection(line)) {
      inSection = IsSection(line, section);
    } else if (inSection) {
      if (const auto value = EntryValue(line, key)) return std::string(*value);
    }
  }
  return std::nullopt;
}

}  // namespace loomcast
