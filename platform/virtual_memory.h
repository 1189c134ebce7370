// Address space that is reserved first and backed by memory page by page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace loomcast {

inline constexpr size_t kPageSize = 4096;

/// Reserves `size` bytes that may not be touched yet. Null when the address space is used up.
[[nodiscard]] uint8_t* ReserveAddressSpace(size_t size);
void ReleaseAddressSpace(uint8_t* base, size_t size);

/// Makes whole pages of a reservation readable and writable. Newly committed pages read zero.
[[nodiscard]] bool CommitPages(uint8_t* first, size_t size);
[[nodiscard]] bool DecommitPages(uint8_t* first, size_t size);
/// Committed pages that nothing may write to any more: a write faults at the instruction.
[[nodiscard]] bool MakePagesReadOnly(uint8_t* first, size_t size);

/// Free physical memory plus free page-file space, in bytes.
[[nodiscard]] uint64_t QueryAvailableMemory();

}  // namespace loomcast
