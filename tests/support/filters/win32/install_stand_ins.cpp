#include <windows.h>

#include <filesystem>
#include <map>

#include "tests/support/filters/stand_in_filters.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// The copies that the tests hold loaded, so that each keeps writing to the test's record.
std::map<std::string, HMODULE>& Held() {
  static std::map<std::string, HMODULE> held;
  return held;
}

std::filesystem::path ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(path).parent_path();
}

const char* BuiltLibraryFor(const std::string& name) {
  if (name == kDriverLibraryName || name == kFileTypeLibraryName) return "stand_in_driver.dll";
  return name.starts_with("eb") ? "stand_in_export.dll" : "stand_in_import.dll";
}

}  // namespace

std::vector<std::string> InstallStandIns(const TempFolder& folder,
                                         const std::vector<std::string>& filters) {
  std::vector<std::string> names{kDriverLibraryName, kFileTypeLibraryName};
  names.insert(names.end(), filters.begin(), filters.end());
  for (const std::string& name : names) {
    const std::filesystem::path copy = folder.NativePathOf(name);
    std::filesystem::copy_file(ProgramFolder() / BuiltLibraryFor(name), copy);
    const HMODULE module = LoadLibraryA(copy.string().c_str());
    // A copy that does not load is not held, yet its name is still returned.
    if (!module) continue;
    using Share = void (*)(StandInState*);
    if (const auto share = reinterpret_cast<Share>(
            reinterpret_cast<void*>(GetProcAddress(module, "ShareStandIns")))) {
      share(&StandIns());
    }
    Held()[name] = module;
  }
  return names;
}

void ReleaseStandIn(const std::string& name) {
  const auto it = Held().find(name);
  // Makes a second release of the same name harmless.
  if (it == Held().end()) return;
  FreeLibrary(it->second);
  Held().erase(it);
}

void UninstallStandIns(const std::vector<std::string>& libraries) {
  for (const std::string& name : libraries) ReleaseStandIn(name);
}

}  // namespace loomcast
