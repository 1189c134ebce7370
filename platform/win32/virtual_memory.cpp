/*
 * Maps the engine's page calls onto VirtualAlloc and its relatives: a range is reserved first, its
 * pages are then committed, protected or decommitted, and at last the whole is released.
 */
#include "platform/virtual_memory.h"

#include <windows.h>

namespace loomcast {

uint8_t* ReserveAddressSpace(size_t size) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

// MEM_RELEASE demands a size of zero and the very base that the reservation returned.
void ReleaseAddressSpace(uint8_t* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }

bool CommitPages(uint8_t* first, size_t size) {
  return VirtualAlloc(first, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

bool DecommitPages(uint8_t* first, size_t size) { return VirtualFree(first, size, MEM_DECOMMIT); }

bool MakePagesReadOnly(uint8_t* first, size_t size) {
  DWORD previous = 0;
  return VirtualProtect(first, size, PAGE_READONLY, &previous);
}

uint64_t QueryAvailableMemory() {
  MEMORYSTATUSEX status{.dwLength = sizeof status};
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys + status.ullAvailPageFile : 0;
}

}  // namespace loomcast
