// What a reference to a record gives for a handle that names none.
#pragma once

#include <cassert>

namespace loomcast {

/// The blank records of one table. Reading one gives the fields of a new record. Writing through
/// the empty handle is a harmless no-op that callers may rely on; a write through a stale or
/// out-of-range handle is a mistake that would vanish unseen, so a debug build fails when such a
/// handle is next looked up after one.
template <typename Record>
class BlankRecord {
 public:
  /// `isEmpty` says whether the handle is the table's empty one.
  Record& Get(bool isEmpty) {
    if (isEmpty) return empty_ = {};
    assert(stale_ == Record() && "a record was written through a stale handle");
    return stale_ = {};
  }

 private:
  Record empty_;
  Record stale_;
};

}  // namespace loomcast
