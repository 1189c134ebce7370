// Linked into the 32-bit test programs in place of Windows' OutputDebugStringA, which GoogleTest
// calls for every failure. It raises a Windows exception, and the emulator does not survive one in
// a process with a second thread, such as GoogleTest's own.
#include <windows.h>

namespace loomcast {
namespace {

void WINAPI Discard(const char*) {}

}  // namespace

auto* outputDebugString asm("__imp__OutputDebugStringA@4") = &Discard;

}  // namespace loomcast
