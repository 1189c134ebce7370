#include <windows.h>

#include <string>

#include "filters/filter_abi.h"

namespace loomcast {

FilterWord LoadFilterModule(const std::string& path) {
  // No error box for a missing library: the run reports it.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryA(path.c_str());
  SetErrorMode(previous);
  // Handles up to 32 were the error codes of old Windows; none of them is a library.
  return reinterpret_cast<uintptr_t>(module) <= 32 ? 0 : reinterpret_cast<FilterWord>(module);
}

void* FindFilterEntry(FilterWord module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void FreeFilterModule(FilterWord module) { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

}  // namespace loomcast
