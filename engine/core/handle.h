// A record's index in its table, typed so that an object is never mistaken for a model.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>

namespace loomcast {

/// A 16-bit index. The default handle is "none" (0xFFFF in files) and tests false. A handle that
/// tests true may still be stale or out of range: its table decides that.
template <typename Tag>
class Handle {
 public:
  static constexpr uint16_t kNoneIndex = 0xFFFF;

  constexpr Handle() = default;
  /// Takes the low 16 bits, so -1 is "none" too.
  constexpr explicit Handle(std::integral auto index) : index_(static_cast<uint16_t>(index)) {}

  constexpr uint16_t Index() const { return index_; }
  constexpr explicit operator bool() const { return index_ != kNoneIndex; }
  constexpr auto operator<=>(const Handle&) const = default;

  template <typename Char>
  friend std::basic_ostream<Char>& operator<<(std::basic_ostream<Char>& out, Handle handle) {
    return handle ? out << '#' << handle.index_ : out << "none";
  }

 private:
  uint16_t index_ = kNoneIndex;
};

}  // namespace loomcast
