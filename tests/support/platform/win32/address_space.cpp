#include "tests/support/platform/address_space.h"

#include <windows.h>

namespace loomcast {

uint64_t AddressSpaceInUse() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  uint64_t taken = 0;
  auto* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (address < system.lpMaximumApplicationAddress &&
         VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State != MEM_FREE) taken += region.RegionSize;
    address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return taken;
}

}  // namespace loomcast
