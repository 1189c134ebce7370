#include "tests/support/platform/address_space.h"

#include <unistd.h>

#include <fstream>

namespace loomcast {

AddressSpaceUse MeasureAddressSpace() {
  // statm begins with the size of every mapping and the resident part, in pages.
  std::ifstream statm("/proc/self/statm");
  uint64_t mapped = 0, resident = 0;
  statm >> mapped >> resident;
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return {mapped * page, resident * page};
}

}  // namespace loomcast
