/*
 * Keeps a block as a reserved stretch of address space in which only the front pages are
 * committed. Allocating, erasing and inserting all end in Resize, which commits more pages in
 * place, moves the block to a larger reservation, or gives whole pages back. The size rounded up
 * to a page tells where the next commit starts, so it changes only once the pages are there.
 */
#include "engine/core/memory_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "platform/virtual_memory.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(first, size) ((void)(first), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(first, size) ((void)(first), (void)(size))
#endif

namespace loomcast {
namespace {

size_t RoundToPage(size_t size) { return RoundUp(size, kPageSize); }

}  // namespace

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
  // The old contents leave with this temporary. Moving a block onto itself keeps its contents,
  // because they pass through the temporary and come back.
  MemoryBlock taken(std::move(other));
  Swap(taken);
  return *this;
}

void MemoryBlock::Swap(MemoryBlock& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(reserved_, other.reserved_);
  std::swap(reserveStep_, other.reserveStep_);
}

bool MemoryBlock::Allocate(uint64_t size) {
  Free();
  return Resize(size);
}

bool MemoryBlock::Resize(uint64_t size) {
  if (size == 0 && reserveStep_ == 0) {
    Free();
    return true;
  }
  const auto bytes = static_cast<size_t>(size);
  const bool grows = !data_ || size > size_;
  if (grows) {
    // The limit is tested first, so a request that is too large is refused without counting
    // towards an injected failure.
    const bool grown = size <= kMaxBlockSize && !ScopedAllocationFailure::FailsNow() &&
                       (data_ && bytes <= reserved_ ? CommitUpTo(bytes) : GrowReserve(bytes));
    if (!grown) {
      ReportOutOfMemory();
      return false;
    }
  }
  // With 4096-byte pages, shrinking from 10000 to 5000 bytes gives back the page at 8192. Bytes
  // 5000 to 8191 keep their old values and show again if the block grows.
  const size_t committed = RoundToPage(size_), kept = RoundToPage(bytes);
  SetSize(bytes);
  // Pages that the system will not take back stay committed, which does no harm once they are zero.
  if (kept < committed && !DecommitPages(data_ + kept, committed - kept)) {
    std::memset(data_ + kept, 0, committed - kept);
  }
  return true;
}

void MemoryBlock::Free() {
  if (!data_) return;
  SetSize(0);
  ReleaseAddressSpace(std::exchange(data_, nullptr), std::exchange(reserved_, 0));
}

bool MemoryBlock::EraseRange(uint64_t offset, uint64_t count) {
  if (!Contains(offset, count)) return false;
  // With a count of 0 the copy would start writing inside its own source range, which std::copy
  // forbids.
  if (count == 0) return true;
  std::copy(data_ + offset + count, data_ + size_, data_ + offset);
  return Resize(size_ - count);
}

bool MemoryBlock::InsertRange(uint64_t offset, uint64_t count) {
  const size_t oldSize = size_;
  // The cap keeps the sum from wrapping: a huge count becomes one byte more than the limit, and
  // Resize refuses it.
  if (offset > oldSize || !Resize(oldSize + std::min(count, kMaxBlockSize + 1))) return false;
  if (count != 0) std::copy_backward(data_ + offset, data_ + oldSize, data_ + size_);
  return true;
}

bool MemoryBlock::CommitUpTo(size_t size) {
  const size_t committed = RoundToPage(size_), needed = RoundToPage(size);
  return needed == committed || CommitPages(data_ + committed, needed - committed);
}

bool MemoryBlock::GrowReserve(size_t size) {
  size_t reserve = RoundToPage(size);
  uint8_t* region = nullptr;
  if (reserveStep_ != 0) {
    // Half as much again keeps the copying linear. When address space is short, a step must do.
    reserve = (size / reserveStep_ + 1) * reserveStep_;
    // With a step of 65536 and 262144 bytes reserved, a request for 262145 needs 327680 but tries
    // 393216 first.
    const size_t generous = RoundUp(reserved_ + reserved_ / 2, reserveStep_);
    if (generous > reserve && (region = ReserveAddressSpace(generous))) reserve = generous;
  }
  if (!region) region = ReserveAddressSpace(reserve);
  if (!region) return false;
  if (size != 0 && !CommitPages(region, RoundToPage(size))) {
    ReleaseAddressSpace(region, reserve);
    return false;
  }

  // The old region is released only after the copy, so a failure above leaves the block as it was.
  const size_t used = size_;
  std::copy_n(data_, used, region);
  Free();
  data_ = region;
  reserved_ = reserve;
  SetSize(used);
  return true;
}

void MemoryBlock::SetSize(size_t size) {
  // Past the last page an overrun faults by itself; inside it, only the sanitizer can tell.
  ASAN_UNPOISON_MEMORY_REGION(data_ + size_, RoundToPage(size_) - size_);
  size_ = size;
  ASAN_POISON_MEMORY_REGION(data_ + size_, RoundToPage(size_) - size_);
}

ReservedBlock::ReservedBlock(size_t reserveStep)
    : MemoryBlock(RoundToPage(std::max<size_t>(reserveStep, 1))) {}

uint32_t GetAvailableMemory() { return Saturate<uint32_t>(QueryAvailableMemory()); }

ScopedAllocationFailure::ScopedAllocationFailure(int nth) : remaining_(nth) { active_ = this; }

ScopedAllocationFailure::~ScopedAllocationFailure() { active_ = nullptr; }

bool ScopedAllocationFailure::FailsNow() {
  // With an nth of 3, two requests pass, the third fails, and later ones pass again because the
  // count stays at 0.
  return active_ && !active_->HasFailed() && --active_->remaining_ == 0;
}

}  // namespace loomcast
