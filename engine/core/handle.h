// A record's index in its table, typed so that an object is never mistaken for a model.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>

namespace loomcast {

/// An index, 16 bits wide unless said otherwise. The default handle is "none" and tests false: all
/// bits set. A handle that tests true may still be stale or out of range: its table decides that.
template <typename Tag, std::unsigned_integral IndexType = uint16_t,
          IndexType kNone = std::numeric_limits<IndexType>::max()>
class Handle {
 public:
  static constexpr IndexType kNoneIndex = kNone;

  constexpr Handle() = default;
  /// Takes the low bits, so -1 is the all-ones index.
  constexpr explicit Handle(std::integral auto index) : index_(static_cast<IndexType>(index)) {}

  constexpr IndexType Index() const { return index_; }
  constexpr explicit operator bool() const { return index_ != kNoneIndex; }
  constexpr auto operator<=>(const Handle&) const = default;

  template <typename Char>
  friend std::basic_ostream<Char>& operator<<(std::basic_ostream<Char>& out, Handle handle) {
    return handle ? out << '#' << handle.index_ : out << "none";
  }

 private:
  IndexType index_ = kNoneIndex;
};

}  // namespace loomcast
