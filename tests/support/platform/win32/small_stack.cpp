/*
 * Runs the work on a Win32 thread with a small stack and waits, since the thread uses `work` by
 * address.
 */
#include "tests/support/platform/small_stack.h"

#include <windows.h>

#include <cstdlib>

namespace loomcast {
namespace {

DWORD WINAPI Run(void* function) {
  (*static_cast<std::function<void()>*>(function))();
  return 0;
}

}  // namespace

void RunOnSmallStack(std::function<void()> work) {
  // Without the reservation flag the size would only set the memory committed at first, and the
  // stack could grow to the program's default.
  const HANDLE thread = CreateThread(nullptr, kSmallStackBytes, Run, &work,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) std::abort();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace loomcast
