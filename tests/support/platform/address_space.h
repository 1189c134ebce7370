// How much of the process's address space is taken, to show that work stays a modest guest.
#pragma once

#include <cstdint>

namespace loomcast {

/// Bytes of address space reserved or committed by the whole process now.
uint64_t AddressSpaceInUse();

}  // namespace loomcast
