/*
 * Keeps each object's script as a doubly linked run of pooled records, and reads, edits and frees
 * it. A command's fields are laid end to end as bytes: the first four go into the head record, the
 * rest into follow-on records behind it. Walks step by whole entries and use the payload length,
 * which a command's records all repeat, to skip the follow-ons. Bad handles resolve to a blank
 * record, so a step past the end needs no check of its own. Inserting and deleting each go through
 * one helper that mends the links.
 */
#include "engine/script/motion/motion_chain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "engine/core/numeric.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

/// The fields of a follow-on record that carry payload.
struct FollowOnBody {
  float value;
  EasingRecord easing;
};

// Only the head's `value` carries payload, since its `easing` is the command's own.
constexpr size_t kHeadBytes = sizeof(float);
constexpr size_t kFollowOnBytes = sizeof(FollowOnBody);

// For example, 28 bytes leave 24 after the head, which at 20 bytes a record need 2 follow-on
// records. Up to 4 bytes fit in the head alone.
constexpr size_t FollowOnCount(size_t payloadLength) {
  return payloadLength > kHeadBytes ? DivideRoundingUp(payloadLength - kHeadBytes, kFollowOnBytes)
                                    : 0;
}

/// Holds the longest payload, padded to whole records.
using PayloadBuffer =
    std::array<std::byte, kHeadBytes + FollowOnCount(sizeof(FilePath)) * kFollowOnBytes>;

/// Calls `visit` with each field that a command of this code stores, in their order.
void VisitPayloadFields(auto& command, auto visit) {
  // The order and sizes of these fields fix the stored layout, so reading and writing both go
  // through here.
  switch (command.Traits().payload) {
    case PayloadKind::None:
      break;
    case PayloadKind::Value:
      visit(command.value);
      break;
    case PayloadKind::AxisValue:
      visit(command.value);
      visit(command.axis);
      break;
    case PayloadKind::Path:
      visit(command.target);
      break;
    case PayloadKind::PageTurn:
      visit(command.pageTurn);
      break;
  }
}

// Follows as many links as the payload length calls for. None stays none, as a blank record has no
// payload.
MotionHandle LastRecordOf(MotionHandle entry) {
  for (size_t n = FollowOnCount(GetMotionRecord(entry).payloadLength); n > 0; --n) {
    entry = GetMotionRecord(entry).next;
  }
  return entry;
}

// Serves walks in both directions. When nothing matches, the end iterator is dereferenced, which
// is valid here: it holds `kNoMotionRecord`.
MotionHandle FirstIntervalOf(MotionWalk walk) {
  return *std::ranges::find_if(
      walk, [](MotionHandle entry) { return IsInterval(GetMotionRecord(entry).code); });
}

MotionHandle LastOf(MotionWalk walk, MotionHandle ifEmpty) {
  for (const MotionHandle entry : walk) ifEmpty = entry;
  return ifEmpty;
}

/// The link that leads to the record after `record`: the object's own for none.
MotionHandle& LinkAfter(ObjectId object, MotionHandle record) {
  return record ? GetMotionRecord(record).next : GetSceneObject(object).firstMotionRecord;
}

// Allocates before it takes any reference, because an allocation can move the records. With no
// `after`, the new record goes to the front.
MotionHandle InsertRecordAfter(ObjectId object, MotionHandle after, MotionRecord record) {
  // A stale `after` must stop here: its link would be that of a blank record, and the new record
  // would belong to no chain.
  if (after && !MotionRecordPtr(after)) return kNoMotionRecord;
  const MotionHandle handle = AllocMotionRecord();
  if (!handle) return kNoMotionRecord;
  record.previous = after;
  record.next = std::exchange(LinkAfter(object, after), handle);
  // At the end of the chain `next` is none, and this write lands in the blank record.
  GetMotionRecord(record.next).previous = handle;
  GetMotionRecord(handle) = record;
  return handle;
}

/// Frees `count` records from `first` on.
void UnlinkAndFreeRecords(ObjectId object, MotionHandle first, size_t count) {
  if (!MotionRecordPtr(first)) return;
  const MotionHandle before = GetMotionRecord(first).previous;
  MotionHandle next = first;
  // The link is read before the record is freed, since freeing reuses `next` for the free list.
  for (; count > 0; --count) FreeMotionRecord(std::exchange(next, GetMotionRecord(next).next));
  LinkAfter(object, before) = next;
  GetMotionRecord(next).previous = before;
}

// Looks up the entry behind `after` afresh each time, as a deletion brings the following one into
// its place.
void DeleteEntries(ObjectId object, MotionHandle after, size_t count) {
  for (; count > 0; --count) DeleteEntry(object, NextEntry(after));
}

}  // namespace

MotionHandle NextEntry(MotionHandle entry) { return GetMotionRecord(LastRecordOf(entry)).next; }

MotionHandle PreviousEntry(MotionHandle entry) {
  entry = GetMotionRecord(entry).previous;
  // Stepping back lands on the last record of an entry. Follow-ons repeat their head's length, so
  // it tells how many more steps lead to the head.
  for (size_t n = FollowOnCount(GetMotionRecord(entry).payloadLength); n > 0; --n) {
    entry = GetMotionRecord(entry).previous;
  }
  return entry;
}

MotionHandle NextInterval(MotionHandle entry) {
  return FirstIntervalOf(EntriesFrom(NextEntry(entry)));
}

MotionHandle PreviousInterval(MotionHandle entry) {
  return FirstIntervalOf(EntriesBackFrom(PreviousEntry(entry)));
}

MotionHandle NextCommand(MotionHandle entry) {
  const MotionHandle next = NextEntry(entry);
  // At the end of the chain `next` is already none, and a blank record's code is no interval.
  return IsInterval(GetMotionRecord(next).code) ? kNoMotionRecord : next;
}

MotionHandle FirstInterval(ObjectId object) {
  const MotionHandle first = GetSceneObject(object).firstMotionRecord;
  return IsInterval(GetMotionRecord(first).code) ? first : kNoMotionRecord;
}

MotionHandle LastEntry(MotionHandle entry) { return LastOf(EntriesFrom(entry), kNoMotionRecord); }

// Runs to the end of the chain, then back over the last interval's commands.
MotionHandle LastInterval(MotionHandle entry) {
  return FirstIntervalOf(EntriesBackFrom(LastEntry(entry)));
}

MotionHandle FindCommand(MotionHandle interval, MotionCommandCode code) {
  // The walk needs a name: a search through a temporary one would give no iterator to dereference.
  const MotionWalk commands = CommandsOf(interval);
  return *std::ranges::find(commands, code,
                            [](MotionHandle command) { return GetMotionRecord(command).code; });
}

MotionHandle EndOfInterval(MotionHandle interval) { return LastOf(CommandsOf(interval), interval); }

// Gathers the payload bytes from all the command's records, then deals them out to the fields that
// its payload kind names. The other fields keep their defaults.
MotionCommand ReadCommand(MotionHandle handle) {
  const MotionRecord head = GetMotionRecord(handle);
  MotionCommand command{.code = head.code, .easing = head.easing, .flags = head.flags};

  PayloadBuffer payload{};
  std::memcpy(payload.data(), &head.value, kHeadBytes);
  // The limit keeps an overlong length from writing past the buffer. As the buffer holds whole
  // records, the last copy fits even when the payload ends inside it.
  const size_t length = std::min<size_t>(head.payloadLength, payload.size());
  for (size_t offset = kHeadBytes; offset < length; offset += kFollowOnBytes) {
    handle = GetMotionRecord(handle).next;
    const MotionRecord& record = GetMotionRecord(handle);
    const FollowOnBody body{record.value, record.easing};
    std::memcpy(&payload[offset], &body, kFollowOnBytes);
  }

  size_t offset = 0;
  VisitPayloadFields(command, [&](auto& field) {
    std::memcpy(static_cast<void*>(&field), &payload[offset], sizeof field);
    offset += sizeof field;
  });
  return command;
}

MotionCommands ReadCommands(MotionHandle interval) {
  MotionCommands commands;
  for (const MotionHandle command : CommandsOf(interval)) commands.push_back(ReadCommand(command));
  return commands;
}

// With no `after`, its last record is none as well, which puts the interval at the front.
MotionHandle InsertInterval(ObjectId object, MotionHandle after, float duration) {
  return InsertRecordAfter(object, LastRecordOf(after), MotionRecord::OpenInterval(duration));
}

MotionHandle InsertCommand(ObjectId object, MotionHandle after, const MotionCommand& command) {
  PayloadBuffer payload{};
  MotionRecord record{.code = command.code, .flags = command.flags, .easing = command.easing};
  VisitPayloadFields(command, [&](const auto& field) {
    // The length so far is also the offset of the next field: an axis command puts `value` at 0
    // and `axis` at 4.
    std::memcpy(&payload[record.payloadLength], &field, sizeof field);
    record.payloadLength += sizeof field;
  });

  std::memcpy(&record.value, payload.data(), kHeadBytes);
  const MotionHandle head = InsertRecordAfter(object, LastRecordOf(after), record);
  MotionHandle last = head;
  for (size_t i = 0; head && i < FollowOnCount(record.payloadLength); ++i) {
    FollowOnBody body;
    std::memcpy(static_cast<void*>(&body), &payload[kHeadBytes + i * kFollowOnBytes], sizeof body);
    // Code, length and flags stay those of the head; only these two members carry payload.
    record.value = body.value;
    record.easing = body.easing;
    last = InsertRecordAfter(object, last, record);
    if (!last) {
      // Takes back the head and the `i` follow-ons already linked. A failure at the second
      // follow-on, with `i` at 1, frees 2 records.
      UnlinkAndFreeRecords(object, head, 1 + i);
      return kNoMotionRecord;
    }
  }
  return head;
}

void DeleteEntry(ObjectId object, MotionHandle entry) {
  MotionHandle& current = GetSceneObject(object).currentInterval;
  // Otherwise the object would go on naming a freed record, which a later allocation can reuse.
  if (current == entry) current = kNoMotionRecord;
  UnlinkAndFreeRecords(object, entry, 1 + FollowOnCount(GetMotionRecord(entry).payloadLength));
}

bool ReplaceCommands(ObjectId object, MotionHandle interval, const MotionCommands& commands) {
  // Counted before inserting, as the new commands join the same interval. With 3 old and 2 new,
  // the new pair goes in ahead, and then the 3 entries behind it are deleted.
  const auto oldCount = static_cast<size_t>(std::ranges::distance(CommandsOf(interval)));

  // The new commands go in first, so that a failure can still back out.
  MotionHandle last = interval;
  for (size_t inserted = 0; inserted < commands.size(); ++inserted) {
    last = InsertCommand(object, last, commands[inserted]);
    if (!last) {
      DeleteEntries(object, interval, inserted);
      return false;
    }
  }
  DeleteEntries(object, last, oldCount);
  return true;
}

void FreeObjectScript(ObjectId object) {
  // Goes record by record, follow-ons included. No links need mending when the whole chain goes.
  for (MotionHandle record = FirstInterval(object); MotionRecordPtr(record);) {
    FreeMotionRecord(std::exchange(record, GetMotionRecord(record).next));
  }
  ForgetObjectScript(object);
}

// Frees no records. The length, end frame and elapsed time are cleared together with the handles.
void ForgetObjectScript(ObjectId object) {
  ObjectRecord& record = GetSceneObject(object);
  record.firstMotionRecord = record.currentInterval = kNoMotionRecord;
  record.intervalLength = record.intervalEndFrame = 0;
  record.elapsedDuration = 0;
}

}  // namespace loomcast
