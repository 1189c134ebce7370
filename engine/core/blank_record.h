// What a reference to a record gives for a handle that names none.
#pragma once

#include <cassert>
#include <new>

#include "platform/virtual_memory.h"

namespace loomcast {

/// The blank records of one table. Reading one gives the fields of a new record. Writing through
/// the empty handle is a harmless no-op that callers may rely on. A write through a stale or
/// out-of-range handle is a mistake that would vanish unseen, so in a debug build the record that
/// such a handle gives lies on a read-only page, and the write faults where it is made.
template <typename Record>
class BlankRecord {
 public:
  /// `isEmpty` says whether the handle is the table's empty one.
  Record& Get(bool isEmpty) {
    if (isEmpty) return empty_ = {};
#ifdef NDEBUG
    return stale_ = {};
#else
    return Guarded();
#endif
  }

 private:
#ifdef NDEBUG
  Record stale_;
#else
  static constexpr size_t kGuardedBytes = (sizeof(Record) + kPageSize - 1) / kPageSize * kPageSize;

  /// Made on first use and kept for the life of the process; nothing ever changes it.
  Record& Guarded() {
    if (!guarded_) {
      uint8_t* const pages = ReserveAddressSpace(kGuardedBytes);
      [[maybe_unused]] const bool made = pages && CommitPages(pages, kGuardedBytes);
      assert(made && "no page for the blank record");
      guarded_ = new (pages) Record();
      [[maybe_unused]] const bool sealed = MakePagesReadOnly(pages, kGuardedBytes);
      assert(sealed && "the blank record cannot be made read-only");
    }
    return *guarded_;
  }

  Record* guarded_ = nullptr;
#endif
  Record empty_;
};

}  // namespace loomcast
