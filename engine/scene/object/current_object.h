// The current object: the one that transforms, redraws and model maintenance work on, with cursors
// over its faces and its subtree.

#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// May name a free slot after a deletion.
ObjectId CurrentObject();

/// The model of the last object given to `SetCurrentObject`; none unless that was a mesh.
ModelId CurrentModel();

/// Makes a live object current, rewinds the face walk and rebuilds the drawing matrix. Any other
/// handle leaves no object current.
void SetCurrentObject(ObjectId object);

/// Changes the current object and nothing that goes with it, as creation and deletion do.
void SetCurrentObjectHandle(ObjectId object);

/// Changes the current model alone, and rewinds the face walk over it.
void SetCurrentModel(ModelId model);

/// Selects the object's hierarchy alone and makes the object current.
void SelectAndMakeCurrent(ObjectId object);

/// One step of a walk that makes the current object and then each of its descendants current, later
/// siblings first. False at the end, with the root current again. Always run a walk to its end.
bool NextHierarchyObject();

// The faces of the current model

/// The polygons that the face walk covers. Model compaction removes the same ones.
struct FaceRange {
  int first = 0;
  int last = -1;  ///< Inclusive.
};

/// From the face that the walk is at to its last.
FaceRange CurrentFaceRange();

/// Rewinds the walk to these faces.
void SetCurrentFaceRange(FaceRange range);

enum class FaceKind {
  Outline,
  FurtherContour,  ///< A hole or extra outline of the face before.
};

/// Steps to the next face. Nothing at the end, where the walk rewinds.
std::optional<FaceKind> NextFace();

struct FaceVertex {
  Vec3 position;
  uint16_t index;  ///< Within the model.
};

/// The next vertex of the face that the walk is at, or nothing.
std::optional<FaceVertex> NextFaceVertex();

/// No current object and no walk.
void ResetCurrentObject();

}  // namespace loomcast
