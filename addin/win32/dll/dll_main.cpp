// Loading and unloading. Both run under the loader lock.
#include <windows.h>

#include "addin/engine_lifetime.h"
#include "addin/win32/registry.h"

namespace __gnu_cxx {
/// Frees the 70 KB that the C++ library sets aside for exceptions, which it never does by itself.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace loomcast {
namespace {

bool Start() noexcept try {
  constexpr size_t kRendererCapacity = 80;
  return StartEngine(ReadProductValue("Renderer", kRendererCapacity).value_or(""));
} catch (...) {
  return false;
}

void Stop() noexcept {
  StopEngine();
  __gnu_cxx::__freeres();
}

}  // namespace
}  // namespace loomcast

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processIsEnding) {
  if (reason == DLL_PROCESS_ATTACH) return loomcast::Start();
  // At the end of the process the graphics libraries may have gone before us.
  if (reason == DLL_PROCESS_DETACH && !processIsEnding) loomcast::Stop();
  return TRUE;
}
