// The get, read, write and attribute operations of a table whose records are named by handles.
//
// A table tells how to find the record of a handle (null when it names none) and which attribute
// codes name which fields, and it may add what a write or a refused attribute must do besides.
// Cameras, lights, spline shapes and materials are such tables.
//
//   struct LightTableTraits {
//     using Id = LightId;
//     using Record = LightRecord;
//     using Code = LightAttribute;
//     static LightRecord* Find(LightId light);
//     static constexpr const auto& attributes = kAttributes;
//     static void NoteWritten(LightId) { MarkSceneModified(); }  // optional, after a write
//     static void NoteAttributeSet(LightId) { MarkSceneModified(); }  // optional
//     static void NoteRefused() { ... }  // optional, for an unlisted code or a value of a wrong
//     type
//   };
//   using LightTable = RecordTable<LightTableTraits>;
#pragma once

#include <concepts>
#include <optional>

#include "engine/core/blank_record.h"
#include "engine/scene/attribute.h"

namespace loomcast {

template <typename T>
concept RecordTableTraits = requires(typename T::Id id) {
  typename T::Record;
  typename T::Code;
  { T::Find(id) } -> std::convertible_to<typename T::Record*>;
  T::attributes;
};

template <RecordTableTraits Traits>
class RecordTable {
 public:
  using Id = typename Traits::Id;
  using Record = typename Traits::Record;
  using Code = typename Traits::Code;

  /// Never fails: a bad handle gives the table's blank record (see `BlankRecord`).
  static Record& Get(Id id) {
    static BlankRecord<Record> blank;
    Record* record = Traits::Find(id);
    return record ? *record : blank.Get(!id);
  }

  static std::optional<Record> Read(Id id) {
    const Record* record = Traits::Find(id);
    return record ? std::optional<Record>(*record) : std::nullopt;
  }

  /// False for a bad handle.
  static bool Write(Id id, const Record& record) {
    Record* stored = Traits::Find(id);
    if (!stored) return false;
    *stored = record;
    if constexpr (requires { Traits::NoteWritten(id); }) Traits::NoteWritten(id);
    return true;
  }

  /// Nothing for a bad handle or an unlisted code.
  static std::optional<AttributeValue> GetAttribute(Id id, Code code) {
    const auto* stored = Traits::Find(id);
    if (!stored) return std::nullopt;
    std::optional<AttributeValue> value = loomcast::GetAttribute(Traits::attributes, *stored, code);
    if (!value) NoteRefused();
    return value;
  }

  /// False, with the record untouched, for a bad handle, an unlisted code or a value of the wrong
  /// type.
  [[nodiscard]] static bool SetAttribute(Id id, Code code, const AttributeValue& value) {
    auto* stored = Traits::Find(id);
    if (!stored) return false;
    if (!loomcast::SetAttribute(Traits::attributes, *stored, code, value)) {
      NoteRefused();
      return false;
    }
    if constexpr (requires { Traits::NoteAttributeSet(id); }) Traits::NoteAttributeSet(id);
    return true;
  }

 private:
  static void NoteRefused() {
    if constexpr (requires { Traits::NoteRefused(); }) Traits::NoteRefused();
  }
};

}  // namespace loomcast
