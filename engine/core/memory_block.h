// Blocks of virtual memory for the engine's large tables and pictures. Unlike the heap they fail
// without throwing: a failure is reported with `ReportOutOfMemory` and answered with false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace loomcast {

/// The largest block. It is the same on every build, so all builds refuse the same files.
inline constexpr uint64_t kMaxBlockSize = 0x7FFF0000;

/// A block that reserves what it uses. Pages that it gains read zero.
class MemoryBlock {
 public:
  MemoryBlock() = default;
  MemoryBlock(MemoryBlock&& other) noexcept { Swap(other); }
  MemoryBlock& operator=(MemoryBlock&& other) noexcept;
  ~MemoryBlock() { Free(); }

  /// Null while the block holds nothing. Valid until the block outgrows its reservation.
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  std::span<uint8_t> Bytes() { return {data_, size_}; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  size_t Size() const { return size_; }
  size_t ReservedSize() const { return reserved_; }

  /// Drops the contents and takes `size` zero bytes. A failure leaves the block empty.
  [[nodiscard]] bool Allocate(uint64_t size);
  /// Keeps the contents that fit. A failure changes nothing; shrinking does not fail.
  [[nodiscard]] bool Resize(uint64_t size);
  void Free();

  /// Removes bytes and closes the gap. False for a range outside the block.
  [[nodiscard]] bool EraseRange(uint64_t offset, uint64_t count);
  /// Opens a gap, which holds the bytes that were there before.
  [[nodiscard]] bool InsertRange(uint64_t offset, uint64_t count);

  bool Contains(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }

 protected:
  explicit MemoryBlock(size_t reserveStep) : reserveStep_(reserveStep) {}

 private:
  void Swap(MemoryBlock& other) noexcept;
  bool GrowReserve(size_t size);
  bool CommitUpTo(size_t size);
  void SetSize(size_t size);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t reserved_ = 0;
  size_t reserveStep_ = 0;
};

/// A block that reserves address space ahead, in whole steps, so that it mostly grows in place.
/// It keeps its reservation, and so its address, even at size 0.
class ReservedBlock : public MemoryBlock {
 public:
  explicit ReservedBlock(size_t reserveStep);
};

/// Free physical memory plus free page-file space in bytes, saturating at 32 bits.
[[nodiscard]] uint32_t GetAvailableMemory();

/// While it lives, the nth request of any block to grow, counted from 1, fails as if memory were
/// short. This is how every out-of-memory path of the engine is exercised.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(int nth);
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
  ~ScopedAllocationFailure();

  bool HasFailed() const { return remaining_ <= 0; }

  /// Counts one request for memory and says whether it must fail. Allocators of their own (the
  /// software renderer's frame arena) call it so that one injection reaches every allocation.
  static bool FailsNow();

 private:
  static inline ScopedAllocationFailure* active_ = nullptr;
  int remaining_;
};

}  // namespace loomcast
