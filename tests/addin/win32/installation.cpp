/*
 * Writes exact bytes to the registry, and clears both product keys before a derived fixture stores
 * its own values.
 */
#include "tests/addin/win32/installation.h"

namespace loomcast {

void RegistryKey::Set(const char* name, DWORD type, std::string_view bytes) const {
  ASSERT_EQ(RegSetKeyValueA(root, path, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void RegistryKey::SetText(const char* name, const std::string& text) const {
  // The size counts the closing null, so "abc" takes 4 bytes.
  Set(name, REG_SZ, {text.c_str(), text.size() + 1});
}

InstallationTest::InstallationTest() {
  for (const RegistryKey& key : {kSettingsKey, kPlayerKey}) RegDeleteKeyA(key.root, key.path);
}

}  // namespace loomcast
