#include "tests/support/platform/quiet_fault.h"

#include <windows.h>

namespace loomcast {

void EndQuietlyOnFault() {
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
  });
}

}  // namespace loomcast
