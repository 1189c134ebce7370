// The built LMCIFace.dll, loaded and called as PowerPoint does it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace loomcast::host {

/// The path of a file that the build puts beside this program.
std::string BuiltFile(std::string_view name);

/// Throws when the DLL, an export or an import is not there.
class AddinLibrary {
 public:
  AddinLibrary();
  AddinLibrary(const AddinLibrary&) = delete;
  AddinLibrary& operator=(const AddinLibrary&) = delete;
  ~AddinLibrary();

  int Call(const char* command) const;

  /// Sends the DLL's calls of a system function to `replacement`, until the DLL is unloaded.
  template <typename Function>
  void Redirect(const char* name, Function* replacement) const {
    ReplaceImport(name, reinterpret_cast<ULONG_PTR>(replacement));
  }

 private:
  void ReplaceImport(std::string_view name, ULONG_PTR address) const;

  HMODULE module_;
};

}  // namespace loomcast::host
