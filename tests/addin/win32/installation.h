// Sets up and inspects the Windows side of an installation, with plain Win32 calls rather than the
// add-in's own. The registry is that of the throw-away Wine prefix that each test run gets.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace loomcast {

struct RegistryKey {
  HKEY root;
  const char* path;

  /// Stores exactly these bytes. A null name is the key's default value.
  void Set(const char* name, DWORD type, std::string_view bytes) const;
  void SetText(const char* name, const std::string& text) const;
};

inline const RegistryKey kSettingsKey{HKEY_CURRENT_USER, R"(Software\Tavimoor\Loomcast)"};
inline const RegistryKey kPlayerKey{
    HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\LMCPlay.exe)"};

/// Each test starts on a machine where nothing is installed or set.
class InstallationTest : public testing::Test {
 protected:
  InstallationTest();
};

}  // namespace loomcast
