// Records that are needed only while a build or a drawing lasts.

#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "engine/core/record_pool.h"
#include "engine/scene/geometry/builder_lock.h"
#include "platform/virtual_memory.h"

namespace loomcast {

/// Grows, with blank records, to hold whatever is asked of it. Pointers and spans last until then.
template <typename Record>
class ScratchBuffer {
 public:
  /// Null when memory is short.
  Record* At(size_t index) { return Hold(index + 1) ? &records_[index] : nullptr; }

  /// Empty when memory is short.
  std::span<Record> First(size_t count) {
    return Hold(count) ? records_.Span(0, count) : std::span<Record>();
  }

  void Free() { records_.Free(); }

  /// Like `Free`, but keeps a few pages: an effect that builds a model for every frame would
  /// otherwise spend most of its time asking the system for them.
  void Clear() {
    if (records_.size() * sizeof(Record) > kKeptBytes) return Free();
    std::ranges::fill(records_, Record{});
  }

 private:
  static constexpr size_t kKeptBytes = 4 * kPageSize;

  bool Hold(size_t count) {
    if (count <= records_.size()) return true;
    // Most callers write one record after another, so grow well ahead of them.
    return records_.Resize(std::max({count, 2 * records_.size(), kPageSize / sizeof(Record)}));
  }

  RecordPool<Record> records_;
};

/// Blank working records for one scope, under the builder lock. It tests false, and has none, when
/// the lock is held or memory is short.
template <typename Record>
class ScratchArray {
 public:
  explicit ScratchArray(size_t count) : open_(lock_ && records_.Resize(count)) {}

  explicit operator bool() const { return open_; }
  std::span<Record> Records() { return records_; }
  Record& operator[](size_t index) { return records_[index]; }

 private:
  BuilderLock lock_;
  RecordPool<Record> records_;
  bool open_;
};

}  // namespace loomcast
