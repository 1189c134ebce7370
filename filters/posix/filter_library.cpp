/*
 * Keeps a process-wide list of registered entry tables and answers library loads from it. A module
 * handle is the address of a list element, so it stays valid until that library is unregistered or
 * replaced, and must not be used after that. Loading counts no references, so freeing has nothing
 * to undo.
 */
#include <algorithm>
#include <list>

#include "engine/core/path.h"
#include "filters/filter_abi.h"
#include "filters/posix/in_process_library.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

/// A list, so that a loaded library keeps its address while others come and go.
std::list<InProcessLibrary>& Libraries() {
  static std::list<InProcessLibrary> libraries;
  return libraries;
}

auto FindLibrary(std::string_view fileName) {
  return std::ranges::find_if(Libraries(), [&](const InProcessLibrary& library) {
    return EqualsIgnoringCase(library.fileName, fileName);
  });
}

}  // namespace

void RegisterInProcessLibrary(InProcessLibrary library) {
  // Removing the old one first keeps names unique, as a lookup returns only the first match.
  UnregisterInProcessLibrary(library.fileName);
  Libraries().push_back(std::move(library));
}

void UnregisterInProcessLibrary(std::string_view fileName) {
  const auto it = FindLibrary(fileName);
  if (it != Libraries().end()) Libraries().erase(it);
}

FilterWord LoadFilterModule(const std::string& path) {
  const auto it = FindLibrary(FileNameOf(path));
  if (it == Libraries().end() || !FileExists(path)) return 0;
  return reinterpret_cast<FilterWord>(&*it);
}

void* FindFilterEntry(FilterWord module, const char* name) {
  // `module` must be a non-zero result of `LoadFilterModule`. Entry names, unlike file names, must
  // match in case.
  const auto& entries = reinterpret_cast<const InProcessLibrary*>(module)->entries;
  const auto it = std::ranges::find(entries, std::string_view(name), [](const auto& entry) {
    return std::string_view(entry.first);
  });
  return it == entries.end() ? nullptr : it->second;
}

void FreeFilterModule(FilterWord) {}

}  // namespace loomcast
