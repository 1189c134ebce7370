/*
 * Words the calling thread's last error code, so another system call must not come first.
 */
#include "tools/samples/system_error.h"

#include <windows.h>

#include <system_error>

namespace loomcast::samples {

std::string LastSystemError() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

}  // namespace loomcast::samples
