// An object's script: a doubly linked chain of intervals, each followed by its commands.
//
// An *entry* is an interval or a whole command, named by the handle of its first record. Nothing
// here ever hands out a follow-on record. A bad handle ends a walk.
#pragma once

#include <cstddef>
#include <ranges>
#include <utility>

#include "engine/scene/ids.h"
#include "engine/script/motion/motion_command.h"

namespace loomcast {

// Steps. Each gives none past an end of the chain.

[[nodiscard]] MotionHandle NextEntry(MotionHandle entry);
[[nodiscard]] MotionHandle PreviousEntry(MotionHandle entry);

/// The first interval after the entry, and the last before it. For a command that is its own.
[[nodiscard]] MotionHandle NextInterval(MotionHandle entry);
[[nodiscard]] MotionHandle PreviousInterval(MotionHandle entry);

/// The next command of the same interval; after an interval, its first.
[[nodiscard]] MotionHandle NextCommand(MotionHandle entry);

/// The first interval of the object's script.
[[nodiscard]] MotionHandle FirstInterval(ObjectId object);

/// Both search forward from `entry`, which may itself be the answer.
[[nodiscard]] MotionHandle LastEntry(MotionHandle entry);
[[nodiscard]] MotionHandle LastInterval(MotionHandle entry);

// Walks

/// A range of entries that follows the live links. The entry it is at must not be deleted.
class MotionWalk : public std::ranges::view_interface<MotionWalk> {
 public:
  using Step = MotionHandle (*)(MotionHandle);

  struct Iterator {
    using value_type = MotionHandle;
    using difference_type = ptrdiff_t;

    MotionHandle entry = kNoMotionRecord;
    Step step = nullptr;

    MotionHandle operator*() const { return entry; }
    Iterator& operator++() {
      entry = step(entry);
      return *this;
    }
    Iterator operator++(int) { return {std::exchange(entry, step(entry)), step}; }
    bool operator==(const Iterator& other) const { return entry == other.entry; }
  };

  MotionWalk() = default;
  MotionWalk(MotionHandle first, Step step)
      : first_{MotionRecordPtr(first) ? first : kNoMotionRecord, step} {}

  Iterator begin() const { return first_; }
  Iterator end() const { return {}; }

 private:
  Iterator first_;
};

inline MotionWalk EntriesFrom(MotionHandle first) { return {first, NextEntry}; }
inline MotionWalk EntriesBackFrom(MotionHandle last) { return {last, PreviousEntry}; }
inline MotionWalk IntervalsFrom(MotionHandle first) { return {first, NextInterval}; }
inline MotionWalk IntervalsOf(ObjectId object) { return IntervalsFrom(FirstInterval(object)); }
inline MotionWalk CommandsOf(MotionHandle interval) { return {NextCommand(interval), NextCommand}; }

/// The interval's first command of that code, or none.
[[nodiscard]] MotionHandle FindCommand(MotionHandle interval, MotionCommandCode code);

/// The interval's last command, or the interval itself when it has none.
[[nodiscard]] MotionHandle EndOfInterval(MotionHandle interval);

// Reading

[[nodiscard]] MotionCommand ReadCommand(MotionHandle command);
[[nodiscard]] MotionCommands ReadCommands(MotionHandle interval);

// Editing. What fails for lack of memory leaves the chain as it was.

/// Adds an open interval after an entry, or at the front for none. Returns it, or none.
[[nodiscard]] MotionHandle InsertInterval(ObjectId object, MotionHandle after, float duration);

/// Adds a command after an entry. Returns it, or none.
[[nodiscard]] MotionHandle InsertCommand(ObjectId object, MotionHandle after,
                                         const MotionCommand& command);

/// Deletes a command, or an interval without its commands.
void DeleteEntry(ObjectId object, MotionHandle entry);

[[nodiscard]] bool ReplaceCommands(ObjectId object, MotionHandle interval,
                                   const MotionCommands& commands);

/// Frees the whole chain and leaves the object without a script.
void FreeObjectScript(ObjectId object);

/// Leaves the object without a script, for handles that mean nothing in this store.
void ForgetObjectScript(ObjectId object);

}  // namespace loomcast
