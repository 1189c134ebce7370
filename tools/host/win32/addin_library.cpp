/*
 * Loads the add-in from the program's own folder, calls its exports by name, and redirects its
 * imports by overwriting entries of its import table in memory. Only this module's calls change;
 * other modules in the process still reach the system function.
 */
#include "tools/host/win32/addin_library.h"

#include <bit>
#include <stdexcept>

namespace loomcast::host {
namespace {

// A module handle is the address where the image is loaded, and the offsets in its headers count
// from there.
template <typename T>
T* At(HMODULE module, ULONG_PTR offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(module) + offset);
}

/// The entry of the import table through which `module` calls the function `name`.
ULONG_PTR& FindImport(HMODULE module, std::string_view name) {
  const auto* headers = At<IMAGE_NT_HEADERS>(module, At<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
  const DWORD imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (const auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports); library->Name;
       ++library) {
    // Two parallel tables describe a library: this one keeps the names, while the loader fills
    // `FirstThunk` with addresses. Index `i` therefore means the same function in both.
    const auto* names = At<ULONG_PTR>(module, library->OriginalFirstThunk);
    for (size_t i = 0; names[i]; ++i) {
      // An import by ordinal has no name to compare.
      if (!IMAGE_SNAP_BY_ORDINAL(names[i]) &&
          name == At<char>(module, names[i] + offsetof(IMAGE_IMPORT_BY_NAME, Name))) {
        return At<ULONG_PTR>(module, library->FirstThunk)[i];
      }
    }
  }
  throw std::runtime_error("the add-in does not import " + std::string(name));
}

}  // namespace

std::string BuiltFile(std::string_view name) {
  char program[MAX_PATH];
  std::string path(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
  // For example, `C:\build\demo.exe` becomes `C:\build\LMCIFace.dll`.
  return path.replace(path.rfind('\\') + 1, std::string::npos, name);
}

AddinLibrary::AddinLibrary() : module_(LoadLibraryA(BuiltFile("LMCIFace.dll").c_str())) {
  if (!module_) {
    throw std::runtime_error("the add-in does not load: error " + std::to_string(GetLastError()));
  }
}

AddinLibrary::~AddinLibrary() { FreeLibrary(module_); }

int AddinLibrary::Call(const char* command) const {
  const auto function = std::bit_cast<int(WINAPI*)()>(GetProcAddress(module_, command));
  if (!function) throw std::runtime_error(std::string("the add-in does not export ") + command);
  return function();
}

void AddinLibrary::ReplaceImport(std::string_view name, ULONG_PTR address) const {
  ULONG_PTR& entry = FindImport(module_, name);
  DWORD protection;
  // The table may lie in read-only memory, so it is made writable just for the assignment.
  VirtualProtect(&entry, sizeof entry, PAGE_READWRITE, &protection);
  entry = address;
  VirtualProtect(&entry, sizeof entry, protection, &protection);
}

}  // namespace loomcast::host
