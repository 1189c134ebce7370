// A library of a few lines, linked with the same compiler run-time as LMCIFace.dll. Whatever its
// loads leave behind belongs to the run-time, not to the add-in.
#include <windows.h>

#include <stdexcept>

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

/// Throws and catches, so that the library holds the run-time's exception support, as ours does.
extern "C" __declspec(dllexport) int __stdcall Catches(int value) {
  try {
    if (value != 0) throw std::runtime_error("caught");
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processIsEnding) {
  // The add-in frees the exception reserve as it unloads, and so must its yardstick.
  if (reason == DLL_PROCESS_DETACH && !processIsEnding) __gnu_cxx::__freeres();
  return TRUE;
}
