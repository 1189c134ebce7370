// How much of the process's address space is taken, to show that work stays a modest guest.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace loomcast {

struct AddressSpaceUse {
  uint64_t taken = 0;  ///< Bytes reserved or backed, by the whole process.
  uint64_t backed =
      0;  ///< Of those, the bytes backed by memory (committed on Windows, resident here).
};

AddressSpaceUse MeasureAddressSpace();

/// Notes the address space in use every millisecond from a thread of its own while it lives, so
/// that the peak of work that delivers nothing on the way (a shadow map's build) is seen too.
class AddressSpaceSampler {
 public:
  AddressSpaceSampler();
  ~AddressSpaceSampler() { Stop(); }
  AddressSpaceSampler(const AddressSpaceSampler&) = delete;
  AddressSpaceSampler& operator=(const AddressSpaceSampler&) = delete;

  /// The peak so far; the sampling ends.
  AddressSpaceUse Stop();

 private:
  std::atomic<bool> done_ = false;
  std::atomic<uint64_t> taken_ = 0, backed_ = 0;
  std::thread thread_;
};

}  // namespace loomcast
