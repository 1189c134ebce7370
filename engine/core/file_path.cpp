/*
 * Splits path text into drive, directory, name and extension, and joins them again for opening or
 * showing a file. `Parse` fills the fields; `Format` and `FormatRelative` check the room, settle
 * the drive or folder, and leave the joining to `Join`. A table ties file types to extensions in
 * both directions.
 */
#include "engine/core/file_path.h"

#include "platform/file_system.h"

namespace loomcast {
namespace {

constexpr size_t kNotFound = std::string_view::npos;
constexpr std::string_view kSeparators = "\\/";
constexpr std::string_view kUnknownExtension = "???";

struct FileTypeExtension {
  FileType type;
  std::string_view extension;
};

// Type 3 is the first of several types that have no extension, so "???" reads back as it.
constexpr FileTypeExtension kFileTypeExtensions[] = {
    {FileType::Model, "MDL"},         {FileType::Script, "SCR"},
    {FileType{3}, kUnknownExtension}, {FileType::BeginPosition, "BEG"},
    {FileType::Tga, "TGA"},           {FileType::Tiff, "TIF"},
    {FileType::Gif, "GIF"},           {FileType::Pcx, "PCX"},
    {FileType::FontOutline, "PFB"},   {FileType::FontMetrics, "AFM"},
    {FileType::Temporary, "TMP"},
};

char UpperLetter(char letter) { return ToUpper({&letter, 1})[0]; }

// Drops whatever single character stands before a colon, letter or not; `Parse` tests for a letter
// separately before it takes the drive.
std::string_view WithoutDrive(std::string_view path) {
  return FindFirstOf(path, ":") == 1 ? path.substr(2) : path;
}

size_t TextLength(const FilePath& path) {
  return path.directory.View().size() + path.name.View().size() + path.extension.View().size();
}

std::string Join(char drive, const FilePath& path) {
  // The braces matter: they make a string of two characters, where parentheses would repeat the
  // colon as many times as the letter's code.
  std::string text = drive != 0 ? std::string{drive, ':'} : std::string();
  text += path.directory.View();
  if (!path.directory.IsEmpty() && !EndsWithOneOf(path.directory, kSeparators)) text += '\\';
  return text + path.FileName();
}

}  // namespace

void FilePath::Parse(std::string_view text) {
  // Without a closing quote the rest of the text counts as quoted, since `substr` accepts `npos`
  // as a length.
  if (const size_t quote = text.find('"'); quote != kNotFound) {
    text.remove_prefix(quote + 1);
    text = text.substr(0, text.find('"'));
  }

  const std::string_view rest = WithoutDrive(text);
  const size_t nameStart = FindLastOf(rest, kSeparators) + 1;  // 0 without a separator
  const std::string_view fileName = rest.substr(nameStart);
  const size_t dot = FindLastOf(fileName, ".");
  // Leaving before the first assignment keeps the old fields whole. This refuses a text that ends
  // in a separator, and a name whose only dot comes first, such as ".cfg".
  if (fileName.empty() || dot == 0) return;

  // Each part is replaced only if present. "c:\art\logo.tga" sets drive C, directory "\art\", name
  // "logo" and extension "tga"; a following "sun" changes the name alone, while "sun." also
  // empties the extension.
  if (rest.size() < text.size() && IsLetter(text[0])) drive = UpperLetter(text[0]);
  if (nameStart != 0) directory = rest.substr(0, nameStart);
  name = fileName.substr(0, dot);
  if (dot != kNotFound) extension = fileName.substr(dot + 1);
}

std::string FilePath::FileName() const {
  std::string text(name.View());
  if (!extension.IsEmpty()) text.append(".").append(extension.View());
  return text;
}

std::string FilePath::Format(size_t bufferSize) const {
  // `Join` can add four characters, the drive letter, colon, backslash and dot, and one more is
  // kept free. With 256 bytes, parts of 251 still pass and parts of 252 give an empty result.
  if (bufferSize < TextLength(*this) + 5) return {};
  char letter = drive;
  // `npos` is greater than 1 too, so a path without a directory also gets the current drive. Only
  // the letter is added, not the current folder.
  if (letter == 0 && FindFirstOf(directory, "\\") > 1) {
    const std::string current = GetCurrentFolder().value_or("");
    if (FindFirstOf(current, ":") == 1) letter = UpperLetter(current[0]);
  }
  return Join(letter, *this);
}

std::string FilePath::FormatRelative(size_t bufferSize) const {
  const std::optional<std::string> current = GetCurrentFolder();
  if (!current || bufferSize < TextLength(*this) + (drive != 0 ? 2 : 0) + 3) return {};
  // The system gives the current folder without the backslash that a parsed directory ends in.
  const std::string folder(WithoutDrive(*current));
  return directory == folder || directory == folder + '\\' ? FileName() : Join(drive, *this);
}

bool FilePath::Exists() const {
  constexpr size_t kLongestPath = 200;
  return FileExists(Format(kLongestPath));
}

bool FilePath::Equals(const FilePath& other) const {
  return EqualsIgnoringCase(name, other.name) && EqualsIgnoringCase(directory, other.directory) &&
         EqualsIgnoringCase(extension, other.extension) &&
         UpperLetter(drive) == UpperLetter(other.drive);
}

void FilePath::SetTypeExtension(FileType type) {
  const auto* entry = std::ranges::find(kFileTypeExtensions, type, &FileTypeExtension::type);
  extension = entry != std::end(kFileTypeExtensions) ? entry->extension : kUnknownExtension;
}

FileType FilePath::TypeOfExtension() const {
  const auto* entry =
      std::ranges::find(kFileTypeExtensions, extension.View(), &FileTypeExtension::extension);
  return entry != std::end(kFileTypeExtensions) ? entry->type : FileType::Unknown;
}

}  // namespace loomcast
