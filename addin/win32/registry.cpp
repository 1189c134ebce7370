/*
 * Reads and writes the add-in's settings and looks up installed programs in the registry. Reads
 * pass through `ReadValue`, which fetches type and bytes together, and their callers then check
 * both. A key that fails to open becomes a null `Key`, which readers report as a missing value and
 * writers as false. Each call opens its key anew and closes it on return, so no handle is kept.
 */
#include "addin/win32/registry.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/core/path.h"
#include "engine/core/text.h"

namespace loomcast {
namespace {

constexpr char kProductKey[] = R"(Software\Tavimoor\Loomcast)";
constexpr char kAppPathsKey[] = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr size_t kAppPathCapacity = 256;

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Creates the key even for a read, and asks for write access both times, as readers and writers
// share it.
Key OpenProductKey() {
  HKEY key = nullptr;
  const LSTATUS status =
      RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  return Key(status == ERROR_SUCCESS ? key : nullptr);
}

// Unlike the product key, this one is opened for reading and never created, so a program that is
// not installed leaves no trace.
Key OpenAppPathKey(const char* program) {
  const std::string name = std::string(kAppPathsKey) + program;
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, &key);
  return Key(status == ERROR_SUCCESS ? key : nullptr);
}

struct Value {
  DWORD type = REG_NONE;
  std::string bytes;
};

std::optional<Value> ReadValue(const Key& key, const char* name, size_t capacity) {
  if (!key) return std::nullopt;
  Value value{.bytes = std::string(capacity, '\0')};
  auto size = static_cast<DWORD>(capacity);
  // `size` goes in as the room in the buffer and comes out as the bytes stored. A value larger
  // than the room makes the call fail, and so counts as missing.
  if (RegQueryValueExA(key.get(), name, nullptr, &value.type,
                       reinterpret_cast<BYTE*>(value.bytes.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

std::optional<std::string> ReadText(const Key& key, const char* name, size_t capacity) {
  const std::optional<Value> value = ReadValue(key, name, capacity);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  // The registry does not promise that a stored text has a terminator.
  std::string text(UpToZero(value->bytes));
  // With a capacity of 80, 79 characters and a terminator pass, while 80 characters without a
  // terminator fill the buffer and are refused.
  if (text.size() >= capacity) return std::nullopt;
  return text;
}

std::optional<std::string> ReadAppPathText(const char* program, const char* name) {
  std::optional<std::string> text = ReadText(OpenAppPathKey(program), name, kAppPathCapacity);
  // An empty text counts as missing, so that callers fall back on their defaults.
  if (text && text->empty()) return std::nullopt;
  return text;
}

bool WriteProductValue(const char* name, DWORD type, const void* bytes, size_t size) {
  const Key key = OpenProductKey();
  return key && RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(bytes),
                               static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> ReadProductValue(const char* name, size_t capacity) {
  return ReadText(OpenProductKey(), name, capacity);
}

std::optional<uint32_t> ReadProductNumber(const char* name) {
  uint32_t number = 0;
  const std::optional<Value> value = ReadValue(OpenProductKey(), name, sizeof number);
  // Larger values have already failed in `ReadValue`; the size test catches shorter ones.
  if (!value || value->type != REG_DWORD || value->bytes.size() != sizeof number) {
    return std::nullopt;
  }
  std::memcpy(&number, value->bytes.data(), sizeof number);
  return number;
}

bool WriteProductString(const char* name, const std::string& text) {
  // The terminator is stored too: "abc" takes 4 bytes.
  return WriteProductValue(name, REG_SZ, text.c_str(), text.size() + 1);
}

bool WriteProductNumber(const char* name, uint32_t value) {
  return WriteProductValue(name, REG_DWORD, &value, sizeof value);
}

std::optional<std::string> ReadAppPathValue(const char* program) {
  // A null name reads the key's default value, where App Paths keeps the program's full path.
  return ReadAppPathText(program, nullptr);
}

std::optional<std::string> GetAppFolder(const char* program) {
  const std::optional<std::string> folder = ReadAppPathText(program, "Path");
  if (!folder) return std::nullopt;
  return WithTrailingBackslash(*folder);
}

}  // namespace loomcast
