// Whole copies of meshes and spline shapes. Morphs and effects change a mesh in place and cannot be
// undone, so playback puts the base mesh back from here before it applies them.
//
// An entry keeps its position until the journal is freed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/ids.h"

namespace loomcast {

using JournalPosition = int;

/// The spline shape that the object's mesh is computed from, or none.
[[nodiscard]] ShapeId DrivingShape(ObjectId object);

/// Copies the object's driving shape, or else its model, into a new entry or over the one at
/// `position`. Nothing, with the journal unchanged, when it has neither or memory is short.
[[nodiscard]] std::optional<JournalPosition> RecordModelInJournal(
    ObjectId object, std::optional<JournalPosition> position = {}, std::string_view name = {});

/// Gives the object the model or shape of an entry; the caller tessellates a shape. False, with
/// nothing changed, when the entry is of the other kind or a build is open.
[[nodiscard]] bool ReplayJournalEntry(ObjectId object, JournalPosition position);

/// At most eight bytes.
[[nodiscard]] std::string GetJournalEntryName(JournalPosition position);

void FreeModelJournal();

// The entries of a scripted object, whose positions its first interval keeps.

enum class JournalledModel {
  Base,   ///< Before any morph or effect of the script.
  Saved,  ///< As `SaveSceneState` found it.
};

[[nodiscard]] std::optional<JournalPosition> FindJournalledModel(ObjectId object,
                                                                 JournalledModel which);

/// Records the object's present mesh as that one. False when it has no script or memory is short;
/// an object without a mesh needs no entry.
[[nodiscard]] bool JournalModel(ObjectId object, JournalledModel which, std::string_view name = {});

/// Records the base mesh unless that has been done, or no script is active.
[[nodiscard]] bool EnsureBaseModelJournalled(ObjectId object);

}  // namespace loomcast
