#include "tests/addin/win32/installation.h"

#include <bit>

namespace loomcast {

void RegistryKey::Set(const char* name, DWORD type, std::string_view bytes) const {
  ASSERT_EQ(RegSetKeyValueA(root, path, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void RegistryKey::SetText(const char* name, const std::string& text) const {
  Set(name, REG_SZ, {text.c_str(), text.size() + 1});
}

std::string BuiltFile(std::string_view name) {
  char program[MAX_PATH];
  std::string path(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
  return path.replace(path.rfind('\\') + 1, std::string::npos, name);
}

AddinLibrary::AddinLibrary() : module_(LoadLibraryA(BuiltFile("LMCIFace.dll").c_str())) {
  EXPECT_NE(module_, nullptr) << "error " << GetLastError();
}

AddinLibrary::~AddinLibrary() { FreeLibrary(module_); }

int AddinLibrary::Call(const char* command) const {
  const auto function = std::bit_cast<int(WINAPI*)()>(GetProcAddress(module_, command));
  EXPECT_NE(function, nullptr) << command;
  return function ? function() : -1;
}

InstallationTest::InstallationTest() {
  for (const RegistryKey& key : {kSettingsKey, kPlayerKey}) RegDeleteKeyA(key.root, key.path);
}

}  // namespace loomcast
