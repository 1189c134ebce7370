#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <algorithm>

namespace loomcast {

constexpr int kPrivateMapping = MAP_PRIVATE | MAP_ANONYMOUS;

uint8_t* ReserveAddressSpace(size_t size) {
  void* base = mmap(nullptr, size, PROT_NONE, kPrivateMapping, -1, 0);
  return base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
}

void ReleaseAddressSpace(uint8_t* base, size_t size) { munmap(base, size); }

bool CommitPages(uint8_t* first, size_t size) {
  return mprotect(first, size, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitPages(uint8_t* first, size_t size) {
  // A fresh mapping over the old one drops the pages, so they read zero when committed again.
  return mmap(first, size, PROT_NONE, kPrivateMapping | MAP_FIXED, -1, 0) != MAP_FAILED;
}

bool MakePagesReadOnly(uint8_t* first, size_t size) {
  return mprotect(first, size, PROT_READ) == 0;
}

uint64_t QueryAvailableMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // Linux lends idle memory to the file cache and counts it as used, though it is there for the
  // asking. A quarter of the whole is a cautious guess at that.
  const uint64_t physical = std::max<uint64_t>(info.freeram + info.bufferram, info.totalram / 4);
  return (physical + info.freeswap) * info.mem_unit;
}

}  // namespace loomcast
