// How much of the process's address space is taken, to show that work stays a modest guest.
#pragma once

#include <cstdint>

namespace loomcast {

struct AddressSpaceUse {
  uint64_t taken = 0;  ///< Bytes reserved or backed, by the whole process.
  uint64_t backed =
      0;  ///< Of those, the bytes backed by memory (committed on Windows, resident here).
};

AddressSpaceUse MeasureAddressSpace();

}  // namespace loomcast
