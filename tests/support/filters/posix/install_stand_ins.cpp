#include "filters/posix/in_process_library.h"
#include "tests/support/filters/stand_in_filters.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {

std::vector<std::string> InstallStandIns(const TempFolder& folder,
                                         const std::vector<std::string>& filters) {
  std::vector<std::string> names;
  for (StandInLibrary& library : StandInLibraries(filters)) {
    // The loader finds a library only in a folder that holds a file of its name.
    folder.Write(library.fileName, std::string_view("stand-in"));
    names.push_back(library.fileName);
    RegisterInProcessLibrary({std::move(library.fileName), std::move(library.entries)});
  }
  return names;
}

void ReleaseStandIn(const std::string& name) { UnregisterInProcessLibrary(name); }

void UninstallStandIns(const std::vector<std::string>& libraries) {
  for (const std::string& name : libraries) ReleaseStandIn(name);
}

}  // namespace loomcast
