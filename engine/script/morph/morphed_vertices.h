// The vertices that morph records move, each with its rest position: where it stands before any of
// them is applied.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The object's vertices, to be moved: its bounds and normals become stale. None unless it is a
/// mesh in use.
std::span<Vec3> MoveVerticesOf(ObjectId object);

/// Lists a vertex, unless it is listed already. A rest position of less than 1 in every coordinate
/// stands for the vertex's present one; false when there is then no such vertex.
bool RememberMorphedVertex(ObjectId object, uint16_t vertex, Vec3 rest);

void ForgetMorphedVertices(ObjectId object);
void ForgetAllMorphedVertices();

// Both are false when the object has no listed vertex, or lacks one that is listed.

/// Puts the object's listed vertices back at rest.
bool ResetMorphedVertices(ObjectId object);
/// Makes their present positions their rest positions.
bool RebaseMorphedVertices(ObjectId object);

/// Keeps the positions of all listed vertices, unless some are kept already.
void SaveMorphedVertexPositions();
/// Puts back the kept positions, if any, and drops them.
void RestoreMorphedVertexPositions();

}  // namespace loomcast
