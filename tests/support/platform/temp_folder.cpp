/*
 * Keeps one folder under two spellings: a native path for making and removing it, and the engine's
 * path, with a backslash at its end, for reading and writing files. The current-folder guard works
 * on the engine's path.
 */
#include "tests/support/platform/temp_folder.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace loomcast {

TempFolder::TempFolder() {
  std::string name;
  // `create_directory` returns false for a folder that already exists, and the next counter value
  // is then tried; other errors throw.
  do {
    name = "loomcast-" + std::to_string(ReadCounter());
    native_ = std::filesystem::temp_directory_path() / name;
  } while (!std::filesystem::create_directory(native_));
  path_ = GetTempFolder().value() + name + '\\';
}

TempFolder::~TempFolder() {
  // With an error code `remove_all` reports failure without throwing, which would end the program
  // in a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(native_, ignored);
}

std::string TempFolder::Write(std::string_view name, std::span<const uint8_t> bytes) const {
  File file;
  if (!file.Open(PathOf(name), FileAccess::Create) || !file.Write(bytes)) {
    throw std::runtime_error("cannot write " + PathOf(name));
  }
  return PathOf(name);
}

std::string TempFolder::Write(std::string_view name, std::string_view text) const {
  return Write(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string TempFolder::MakeFolder(std::string_view name) const {
  std::filesystem::create_directories(native_ / name);
  return PathOf(name) + '\\';
}

std::vector<uint8_t> TempFolder::Read(std::string_view name) const {
  File file;
  if (!file.Open(PathOf(name), FileAccess::Read)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Length().value_or(0)));
  // Cuts the buffer to what was actually read.
  bytes.resize(file.Read(bytes));
  return bytes;
}

// Declare it after the `TempFolder`, so that the old folder is current again before this one is
// removed.
ScopedCurrentFolder::ScopedCurrentFolder(const TempFolder& folder)
    : previous_(GetCurrentFolder().value()) {
  if (!SetCurrentFolder(folder.PathOf())) std::abort();
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (!SetCurrentFolder(previous_)) std::abort();
}

}  // namespace loomcast
