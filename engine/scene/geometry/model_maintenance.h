// Edits that take polygons out of a model, or whole objects out of the scene.

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/scene/ids.h"

namespace loomcast {

/// Removes the chosen polygons, their corners and the vertices that no other polygon uses. Texture
/// coordinates and slots stay. A model left with nothing is deleted with its objects. False, with
/// nothing changed, for a bad model or lack of memory.
bool RemoveUnusedElements(ModelId model, const std::function<bool(int polygon)>& remove);

/// Removes the current face range from the current model, and redraws the current object.
bool CompactModel();

/// Removes one polygon without redrawing, and ends any open build.
bool RemoveModelPolygon(ModelId model, int polygon);

/// Clears a mesh object's flags for polygon colours and transparencies where no polygon differs
/// from the object any more. It never sets them.
void RefreshModelColourFlags(ObjectId object);

struct PurgeOptions {
  bool journal = false;
  /// Journals the deletions as one step.
  bool asGroup = false;
  /// First takes the objects off the views; `DeleteSelectedObjects` also takes them off the device.
  bool eraseFirst = false;
};

/// Deletes the selected objects and all below them, unless protected, with their lights and spline
/// shapes and the models that nothing else shows.
void PurgeSelectedObjects(PurgeOptions options);

/// `PurgeSelectedObjects`, leaving nothing selected.
void DeleteSelectedObjects(PurgeOptions options);

/// What is not given stays as it is.
struct ObjectMarks {
  std::optional<bool> markedForDeletion = {};
  std::optional<bool> selected = {};
  std::optional<bool> inRegion = {};
};

/// Sets or clears marks on the object slots from `first` up to but not including `end`.
void SetObjectFlagBits(int first, int end, ObjectMarks marks);

/// The first of "Envrn#1", "Envrn#2", ... that no registered picture has.
std::string UniqueEnvironmentName();

}  // namespace loomcast
