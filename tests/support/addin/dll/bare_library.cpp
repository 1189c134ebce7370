// A library of a few lines, linked with the same compiler run-time and thread functions as
// LMCIFace.dll, so that tests can throw exceptions inside a DLL on threads of their choosing.
#include <pthread.h>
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

namespace {
pthread_once_t once = PTHREAD_ONCE_INIT;
int onceCalls = 0;
void ThrowOnFirstCall() {
  if (++onceCalls == 1) throw std::runtime_error("first call");
}
}  // namespace

/// Runs a once-function that throws on its first call, then asks for it twice more: how many
/// times it ran (2 when a throw leaves the flag not run). Never returns if the flag stays running.
extern "C" __declspec(dllexport) int OnceCallsAfterAThrow() {
  try {
    pthread_once(&once, ThrowOnFirstCall);
  } catch (const std::exception&) {
  }
  pthread_once(&once, ThrowOnFirstCall);
  pthread_once(&once, ThrowOnFirstCall);
  return onceCalls;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processIsEnding) {
  // The add-in frees the exception reserve as it unloads, and so must its yardstick.
  if (reason == DLL_PROCESS_DETACH && !processIsEnding) __gnu_cxx::__freeres();
  return TRUE;
}
