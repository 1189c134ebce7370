// A table of records in a pool: like a vector, but growing answers false instead of throwing.
//
// References and spans are valid until the table grows, shrinks or is freed; keep indices. What
// fails changes nothing, and what only removes records cannot fail.
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/core/pool_table.h"

namespace loomcast {

template <typename T>
class RecordPool {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= UINT16_MAX);

 public:
  // Touching the pool table here makes it outlive a static owner.
  RecordPool() { (void)PoolsInUse(); }
  RecordPool(RecordPool&& other) noexcept { Swap(other); }
  RecordPool& operator=(RecordPool&& other) noexcept {
    RecordPool(std::move(other)).Swap(*this);
    return *this;
  }
  ~RecordPool() { PoolFree(pool_); }

  // Spelled like the standard containers, so that ranges and spans accept a table.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return records_; }
  const T* data() const { return records_; }
  T* begin() { return records_; }
  T* end() { return records_ + size_; }
  const T* begin() const { return records_; }
  const T* end() const { return records_ + size_; }

  T& operator[](size_t index) { return Span(index, 1)[0]; }
  const T& operator[](size_t index) const { return Span(index, 1)[0]; }
  T& Back() { return (*this)[size_ - 1]; }
  const T& Back() const { return (*this)[size_ - 1]; }

  /// Null for an index outside the table.
  T* Find(size_t index) { return index < size_ ? records_ + index : nullptr; }
  const T* Find(size_t index) const { return index < size_ ? records_ + index : nullptr; }

  bool Contains(size_t first, size_t count) const {
    return first <= size_ && count <= size_ - first;
  }
  std::span<T> Span(size_t first, size_t count) {
    assert(Contains(first, count));
    return {records_ + first, count};
  }
  std::span<const T> Span(size_t first, size_t count) const {
    assert(Contains(first, count));
    return {records_ + first, count};
  }

  /// How many records fit without asking for memory. It grows by exactly what is asked.
  size_t Capacity() const { return capacity_; }
  bool IsAllocated() const { return static_cast<bool>(pool_); }

  [[nodiscard]] bool Reserve(size_t capacity) {
    return (pool_ && capacity <= capacity_) || SetCapacity(capacity);
  }

  /// New records are `T{}`.
  [[nodiscard]] bool Resize(size_t count) {
    if (count > capacity_ && !Reserve(count)) return false;
    if (count > size_) std::uninitialized_value_construct(end(), records_ + count);
    size_ = count;
    return true;
  }

  [[nodiscard]] bool Append(T record) { return Insert(size_, std::span(&record, 1)); }
  /// `records` must lie outside this table, here and in `Insert` and `Assign`.
  [[nodiscard]] bool Append(std::span<const T> records) { return Insert(size_, records); }

  [[nodiscard]] bool Insert(size_t index, std::span<const T> records) {
    assert(index <= size_);
    if (records.empty()) return true;
    if (!Reserve(size_ + records.size())) return false;
    std::copy_backward(records_ + index, end(), end() + records.size());
    std::ranges::copy(records, records_ + index);
    size_ += records.size();
    return true;
  }

  [[nodiscard]] bool Assign(std::span<const T> records) {
    if (records.size() > capacity_ && !Reserve(records.size())) return false;
    size_ = 0;
    return Append(records);
  }

  /// These keep the capacity.
  void Erase(size_t first, size_t count = 1) {
    assert(Contains(first, count));
    if (count != 0) std::copy(records_ + first + count, end(), records_ + first);
    size_ -= count;
  }
  void Truncate(size_t count) { size_ = std::min(size_, count); }

  /// Gives back the memory beyond `capacity` records, or beyond those in use if they are more.
  void ShrinkTo(size_t capacity) {
    capacity = std::max(capacity, size_);
    if (capacity < capacity_) SetCapacity(capacity);
  }
  void ShrinkToFit() { ShrinkTo(0); }
  void Free() { *this = RecordPool(); }

 private:
  bool SetCapacity(size_t capacity) {
    if (pool_) {
      if (!PoolResize(pool_, std::min<uint64_t>(capacity, UINT32_MAX) * sizeof(T))) return false;
    } else {
      pool_ = PoolAllocate(capacity, sizeof(T)).value_or(PoolHandle());
      if (!pool_) return false;
    }
    records_ = reinterpret_cast<T*>(PoolDataAt(pool_, 0));
    capacity_ = capacity;
    return true;
  }

  void Swap(RecordPool& other) noexcept {
    std::swap(pool_, other.pool_);
    std::swap(records_, other.records_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  PoolHandle pool_;
  T* records_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace loomcast
