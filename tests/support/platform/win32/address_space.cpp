/*
 * Walks the process's address range region by region with `VirtualQuery` and adds up the sizes by
 * state.
 */
#include "tests/support/platform/address_space.h"

#include <windows.h>

namespace loomcast {

AddressSpaceUse MeasureAddressSpace() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  AddressSpaceUse use;
  auto* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region;
  while (address < system.lpMaximumApplicationAddress &&
         VirtualQuery(address, &region, sizeof region) == sizeof region) {
    // Reserved and committed regions both count as taken.
    if (region.State != MEM_FREE) use.taken += region.RegionSize;
    if (region.State == MEM_COMMIT) use.backed += region.RegionSize;
    // Goes to the end of the region, where the next one begins.
    address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return use;
}

}  // namespace loomcast
