// Access to single fields of scene records by numeric code.
//
// Each record kind has an enum of codes and one table that says which field a code names:
//
//   constexpr AttributeRow<LightAttribute, LightRecord> kAttributes[] = {
//       {LightAttribute::ConeAngle, FieldAccess<&LightRecord::coneAngle>()},
//       {LightAttribute::CastsShadow, FlagAccess<&LightRecord::flags, LightFlag::CastsShadow>()},
//   };
//   GetAttribute(kAttributes, record, code);
//
// Code that knows which field it wants should simply use the field.

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "engine/core/flags.h"
#include "engine/core/handle.h"
#include "engine/core/matrix.h"
#include "engine/core/text.h"
#include "engine/core/vector.h"
#include "engine/image/image_handle.h"
#include "engine/scene/colour.h"

namespace loomcast {

/// Integers, enumerations, handles, flags and bit fields all travel as `int32_t`; storing one
/// keeps only as many low bits as the field has. Every other field travels as its own type.
using AttributeValue =
    std::variant<int32_t, float, Vec3, Matrix4, SceneColour, FixedText<32>, ImageHandle,
                 std::array<int32_t, 4>, std::array<float, 4>, std::array<float, 8>>;

template <class Record>
struct AttributeAccess {
  AttributeValue (*get)(const Record&);
  /// False, with the record untouched, for a value of the wrong type.
  bool (*set)(Record&, const AttributeValue&);
};

template <class Code, class Record>
struct AttributeRow {
  Code code;
  AttributeAccess<Record> access;
};

namespace attribute_detail {

template <class Record, class Field>
Record RecordOfMember(Field Record::*);

template <auto Member>
using RecordOf = decltype(RecordOfMember(Member));

/// Whether `T` is a whole number under some name.
template <class T>
concept Whole = (
    std::is_integral_v<T> || std::is_enum_v<T> || requires(T handle) { handle.Index(); } ||
    requires(T flags) { flags.Bits(); });

template <Whole T>
constexpr uint32_t ToBits(T field) {
  if constexpr (requires { field.Index(); }) {
    return field.Index();
  } else if constexpr (requires { field.Bits(); }) {
    return field.Bits();
  } else {
    return static_cast<uint32_t>(field);
  }
}

template <Whole T>
constexpr T FromBits(uint32_t bits) {
  if constexpr (requires(T field) { field.Index(); }) {
    return T(bits);
  } else if constexpr (requires(T field) { field.Bits(); }) {
    return T::FromBits(static_cast<typename T::Word>(bits));
  } else if constexpr (std::is_same_v<T, bool>) {
    return (bits & 1) != 0;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(bits));
  } else {
    return static_cast<T>(bits);
  }
}

template <auto Member, uint32_t Mask>
constexpr AttributeAccess<RecordOf<Member>> MaskedAccess() {
  using Record = RecordOf<Member>;
  using Field = std::remove_cvref_t<decltype(std::declval<Record>().*Member)>;
  constexpr int kShift = std::countr_zero(Mask);
  return {[](const Record& record) -> AttributeValue {
            return static_cast<int32_t>((ToBits(record.*Member) & Mask) >> kShift);
          },
          [](Record& record, const AttributeValue& value) {
            const auto* number = std::get_if<int32_t>(&value);
            if (!number) return false;
            const uint32_t changed = static_cast<uint32_t>(*number) << kShift & Mask;
            record.*Member = FromBits<Field>((ToBits(record.*Member) & ~Mask) | changed);
            return true;
          }};
}

}  // namespace attribute_detail

/// A whole member.
template <auto Member>
constexpr auto FieldAccess() {
  using Record = attribute_detail::RecordOf<Member>;
  using Field = std::remove_cvref_t<decltype(std::declval<Record>().*Member)>;
  if constexpr (attribute_detail::Whole<Field>) {
    return attribute_detail::MaskedAccess<Member, 0xFFFFFFFF>();
  } else {
    return AttributeAccess<Record>{
        [](const Record& record) -> AttributeValue { return record.*Member; },
        [](Record& record, const AttributeValue& value) {
          const Field* field = std::get_if<Field>(&value);
          if (field) record.*Member = *field;
          return field != nullptr;
        }};
  }
}

/// `Width` bits of an integer, enumeration or `Flags` member, from bit `Shift` up.
template <auto Member, int Width, int Shift = 0>
constexpr auto BitsAccess() {
  return attribute_detail::MaskedAccess<Member, ((1u << Width) - 1) << Shift>();
}

/// One flag of a `Flags` member, or several neighbouring ones read as one number.
template <auto Member, auto... Flag>
constexpr auto FlagAccess() {
  return attribute_detail::MaskedAccess<Member, (static_cast<uint32_t>(Flag) | ...)>();
}

/// Nothing for a code that the table does not list.
template <class Code, class Record, size_t N>
std::optional<AttributeValue> GetAttribute(const AttributeRow<Code, Record> (&table)[N],
                                           const Record& record, Code code) {
  const auto row = std::ranges::find(table, code, &AttributeRow<Code, Record>::code);
  if (row == std::end(table)) return std::nullopt;
  return row->access.get(record);
}

/// False, with the record untouched, for an unlisted code or a value of the wrong type.
template <class Code, class Record, size_t N>
[[nodiscard]] bool SetAttribute(const AttributeRow<Code, Record> (&table)[N], Record& record,
                                Code code, const AttributeValue& value) {
  const auto row = std::ranges::find(table, code, &AttributeRow<Code, Record>::code);
  return row != std::end(table) && row->access.set(record, value);
}

}  // namespace loomcast
