// A library of a few lines, linked with the same compiler run-time and thread functions as
// LMCIFace.dll, so that tests can throw exceptions inside a DLL on threads of their choosing.
#include <windows.h>

#include <stdexcept>

namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx

/// Throws unless `value` is 0, and catches: 1 if it caught.
extern "C" __declspec(dllexport) int Catches(int value) {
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
