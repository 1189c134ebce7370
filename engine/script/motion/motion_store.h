// The records that all objects' scripts are made of.
//
// A handle lasts until its record is freed; a pointer or reference only until the next allocation.
// motion_chain.h links the records into scripts.
#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/scene/ids.h"
#include "engine/script/motion/easing_record.h"
#include "engine/script/motion/motion_code.h"

namespace loomcast {

inline constexpr MotionHandle kNoMotionRecord{};

enum class MotionFlag : uint32_t {
  /// The command changes the mesh for good, so the journal keeps the base mesh. An interval has the
  /// flag when one of its commands does.
  NeedsBaseModel = 1u << 0,
  /// A target morph or effect of the interval before runs on into this one.
  ContinuesRun = 1u << 1,
  /// Undoing the interval's commands does not lead back to where it began.
  Irreversible = 1u << 2,
};

/// An interval, the head of a command, or a follow-on record. Follow-on records come right after a
/// head whose payload is longer than `value`; they repeat its code, length and flags, and carry
/// payload bytes in `value` and `easing`.
struct MotionRecord {
  MotionCommandCode code = MotionCommandCode::None;
  uint32_t payloadLength = 0;  ///< In bytes.
  Flags<MotionFlag> flags;
  MotionHandle next = kNoMotionRecord;
  MotionHandle previous = kNoMotionRecord;
  /// A command's value, or an interval's duration in percent of the time scale.
  float value = 0;
  /// Intervals have no easing. A script's first keeps journal positions here: see model_journal.h.
  EasingRecord easing;

  static MotionRecord OpenInterval(float duration) {
    return {.code = MotionCommandCode::OpenInterval,
            .flags = {},
            .value = duration,
            .easing = {EasingMode::None, -1, -1, -1}};
  }

  friend bool operator==(const MotionRecord&, const MotionRecord&) = default;
};

/// Null for a handle that names no record.
[[nodiscard]] MotionRecord* MotionRecordPtr(MotionHandle handle);

/// Never fails: a bad handle gives a blank record (see `BlankRecord`).
MotionRecord& GetMotionRecord(MotionHandle handle);

/// A blank record; the one freed last, if any. None when memory is short.
[[nodiscard]] MotionHandle AllocMotionRecord();

/// Does nothing for a bad handle.
void FreeMotionRecord(MotionHandle handle);

/// Frees every record and the store's memory.
void FreeMotionRecords();

[[nodiscard]] int MotionRecordsInUse();

/// Changes whenever a record is allocated or freed, so that what a walk of the chains found holds
/// for as long as it stays the same.
[[nodiscard]] uint32_t MotionStoreVersion();

}  // namespace loomcast
