/*
 * Translates between Windows paths in code page 932 and Linux paths in UTF-8, with the drive Z: as
 * the root. ToNativePath makes the path absolute, recodes it and, if nothing has that exact
 * spelling, lets MatchCase settle one component after another. Both directions give an empty
 * string when the text cannot be converted.
 */
#include "platform/posix/native_path.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

namespace fs = std::filesystem;

std::string Recode(std::string text, const char* from, const char* to) {
  if (std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0; })) return text;
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  // A one-byte katakana character takes three bytes in UTF-8, the largest growth in either
  // direction.
  std::string result(3 * text.size(), '\0');
  char* in = text.data();
  char* out = result.data();
  size_t inLeft = text.size();
  size_t outLeft = result.size();
  const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  result.resize(converted ? result.size() - outLeft : 0);
  return result;
}

/// `folder / name`, spelled like the entry of `folder` that differs from `name` only in case.
fs::path MatchCase(const fs::path& folder, const fs::path& name) {
  std::error_code error;
  if (fs::exists(folder / name, error)) return folder / name;
  for (fs::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
    if (strcasecmp(entry->path().filename().c_str(), name.c_str()) == 0) return entry->path();
  }
  return folder / name;
}

}  // namespace

std::string ToNativePath(std::string_view path) {
  const std::optional<std::string> absolute = GetAbsolutePath(path);
  // Other drives and network paths have no Linux counterpart here.
  if (!absolute || !StartsWithIgnoringCase(*absolute, "Z:\\")) return {};
  std::string utf8 = Recode(absolute->substr(2), "CP932", "UTF-8");
  // Must follow the recoding, since a trail byte in code page 932 can equal a backslash.
  std::ranges::replace(utf8, '\\', '/');

  if (std::error_code error; fs::exists(utf8, error)) return utf8;
  fs::path result;
  // A part found under no spelling stays as given, so the path of a new file still comes out.
  for (const fs::path& part : fs::path(utf8)) result = MatchCase(result, part);
  return result;
}

std::string FromNativePath(std::string_view native) {
  std::string path(native.starts_with('/') ? "Z:" : "");
  path += native;
  // Must precede the recoding, while no byte of a longer character can look like a slash.
  std::ranges::replace(path, '/', '\\');
  return Recode(std::move(path), "UTF-8", "CP932");
}

}  // namespace loomcast
