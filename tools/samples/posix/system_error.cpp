/*
 * Words the current `errno`, so call it before anything overwrites that.
 */
#include "tools/samples/system_error.h"

#include <cerrno>
#include <cstring>

namespace loomcast::samples {

std::string LastSystemError() { return std::strerror(errno); }

}  // namespace loomcast::samples
