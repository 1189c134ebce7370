// A set of named bits, stored as the word that files and attributes see.
#pragma once

#include <concepts>
#include <type_traits>

namespace loomcast {

/// The stored value of an enumerator.
template <typename Enum>
constexpr std::underlying_type_t<Enum> ToUnderlying(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

/// Each enumerator of `Enum` is a mask (`Visible = 1 << 0`); its underlying type is the word's.
template <typename Enum>
class Flags {
 public:
  using Word = std::underlying_type_t<Enum>;

  constexpr Flags() = default;
  template <std::same_as<Enum>... More>
  constexpr Flags(Enum first, More... more) : bits_(MaskOf(first, more...)) {}

  /// Keeps every bit, named or not.
  static constexpr Flags FromBits(Word bits) {
    Flags flags;
    flags.bits_ = bits;
    return flags;
  }
  constexpr Word Bits() const { return bits_; }

  constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr bool Has(Enum flag) const { return HasAny(flag); }
  constexpr bool HasAny(std::same_as<Enum> auto... flags) const {
    return (bits_ & MaskOf(flags...)) != 0;
  }
  constexpr bool HasAll(std::same_as<Enum> auto... flags) const {
    return (bits_ & MaskOf(flags...)) == MaskOf(flags...);
  }

  constexpr void Set(Flags flags, bool on = true) {
    bits_ = static_cast<Word>(on ? bits_ | flags.bits_ : bits_ & ~flags.bits_);
  }
  constexpr void Clear(Flags flags) { Set(flags, false); }

  constexpr Flags operator|(Flags other) const { return FromBits(bits_ | other.bits_); }
  constexpr Flags operator&(Flags other) const { return FromBits(bits_ & other.bits_); }
  constexpr Flags& operator|=(Flags other) { return *this = *this | other; }
  constexpr bool operator==(const Flags&) const = default;

 private:
  static constexpr Word MaskOf(auto... flags) {
    return static_cast<Word>((ToUnderlying(flags) | ...));
  }

  Word bits_ = 0;
};

/// The `count` bits of `word` that start at bit `shift`.
template <std::unsigned_integral Word>
constexpr Word ExtractBits(Word word, int shift, int count) {
  return static_cast<Word>((word >> shift) & ((1ULL << count) - 1));
}

/// `word` with those bits replaced by the low bits of `value`.
template <std::unsigned_integral Word>
constexpr Word InsertBits(Word word, int shift, int count, unsigned long long value) {
  const unsigned long long mask = ((1ULL << count) - 1) << shift;
  return static_cast<Word>((word & ~mask) | ((value << shift) & mask));
}

}  // namespace loomcast
