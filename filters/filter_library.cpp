/*
 * Loads a filter module from an absolute folder only, finds its entries and frees it with its
 * owner, while one shared count follows the modules still held.
 */
#include "filters/filter_library.h"

#include "engine/core/path.h"
#include "engine/core/text.h"

namespace loomcast {

// The loader of each system.
FilterWord LoadFilterModule(const std::string& path);
void* FindFilterEntry(FilterWord module, const char* name);
void FreeFilterModule(FilterWord module);

namespace {

int loadedCount = 0;

}  // namespace

bool IsAbsoluteFolder(std::string_view folder) {
  const bool drive =
      folder.size() >= 3 && IsLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\';
  // `C:\Filters\` and `\\server\share\` pass, while `C:Filters\` and `\Filters\` do not.
  return drive || folder.starts_with("\\\\");
}

FilterLibrary FilterLibrary::Load(std::string_view path) {
  FilterLibrary library;
  if (path.size() > kMaxFilterPath || !IsAbsoluteFolder(FolderOf(path)) ||
      FileNameOf(path).empty()) {
    return library;
  }
  library.module_ = LoadFilterModule(std::string(path));
  // Counts successful loads only, matching the destructor, which skips empty and moved-from
  // libraries.
  if (library.module_ != 0) ++loadedCount;
  return library;
}

FilterLibrary::~FilterLibrary() {
  if (module_ == 0) return;
  FreeFilterModule(module_);
  --loadedCount;
}

void* FilterLibrary::FindAddress(const char* name) const {
  return module_ != 0 ? FindFilterEntry(module_, name) : nullptr;
}

int LoadedFilterLibraryCount() { return loadedCount; }

}  // namespace loomcast
