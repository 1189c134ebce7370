#include "tests/support/platform/address_space.h"

#include <unistd.h>

#include <fstream>

namespace loomcast {

uint64_t AddressSpaceInUse() {
  // The first field of statm is the size of every mapping, in pages.
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace loomcast
