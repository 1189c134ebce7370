/*
 * Measures the address space on a second thread and keeps the highest value of each figure, so the
 * two peaks may stem from different moments.
 */
#include "tests/support/platform/address_space.h"

#include <algorithm>
#include <chrono>

namespace loomcast {

AddressSpaceSampler::AddressSpaceSampler()
    : thread_([this] {
        while (!done_) {
          const AddressSpaceUse now = MeasureAddressSpace();
          // Only this thread stores the peaks, so a separate load and store lose no update.
          taken_ = std::max<uint64_t>(taken_, now.taken);
          backed_ = std::max<uint64_t>(backed_, now.backed);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }) {}

AddressSpaceUse AddressSpaceSampler::Stop() {
  done_ = true;
  // The destructor stops again after an explicit call, when there is nothing left to join.
  if (thread_.joinable()) thread_.join();
  return {taken_, backed_};
}

}  // namespace loomcast
