/*
 * Installs a process-wide filter that terminates the process with code 3 on an exception nobody
 * handled.
 */
#include "tests/support/platform/quiet_fault.h"

#include <windows.h>

namespace loomcast {
namespace {

LONG WINAPI EndAtOnce(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void EndQuietlyOnFault() { SetUnhandledExceptionFilter(EndAtOnce); }

}  // namespace loomcast
