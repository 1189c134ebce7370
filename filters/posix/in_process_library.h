// The filter libraries of a system without DLLs: tables of entry points in this process, found by
// the file name of the path that is loaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace loomcast {

struct InProcessLibrary {
  std::string fileName;  ///< Matched without regard to case.
  std::vector<std::pair<std::string, void*>> entries;
};

/// Replaces a library of the same name. Only the file name of a loaded path is compared, and only
/// files that exist load, so a library still has to be in the folder it is loaded from.
void RegisterInProcessLibrary(InProcessLibrary library);
void UnregisterInProcessLibrary(std::string_view fileName);

}  // namespace loomcast
