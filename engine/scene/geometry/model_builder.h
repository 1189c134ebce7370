// Building a model.
//
// New geometry is put together in the scratch model, through the ordinary accessors, and enters the
// scene all at once:
//
//   if (!BeginModelBuild()) ...
//   WriteVertex(kScratchModel, 0, position); ...
//   GetModel(kScratchModel).vertexCount = 3; ...
//   CommitModelBuild();  // Or ReplaceModelGeometry, or EndModelBuild to give up.

#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/memory_block.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/geometry_store.h"

namespace loomcast {

struct MeshSize {
  int polygons = 0;
  int corners = 0;
  int vertices = 0;

  bool operator==(const MeshSize&) const = default;
};

/// The most that the scratch model holds.
inline constexpr MeshSize kBuildCapacity{.polygons = 0x3FFF, .corners = 0xFFFF, .vertices = 0x3FFF};

/// Takes the builder lock and starts with a blank scratch model and a new scratch object. The
/// model's counts start at `kBuildCapacity`: set them before committing. False when the lock is
/// held.
[[nodiscard]] bool BeginModelBuild();

struct BuiltModel {
  ModelId model;
  ObjectId object;
};

/// Adds the scratch model to the scene, counts its material uses and makes the scratch object its
/// mesh object, in `slot` if one is given. Nothing, with the scene unchanged, when no build is
/// open, a limit would be passed, the slot is in use or memory is short. It ends the build either
/// way.
[[nodiscard]] std::optional<BuiltModel> CommitModelBuild(ObjectId slot = {});

/// Frees the scratch model and releases the builder lock.
void EndModelBuild();

// Room for more geometry. None stands for a model that has no geometry yet.

/// How much more the model could hold and still be rebuilt.
MeshSize ModelRoomLeft(ModelId model);

/// Whether `extra` is within that room.
[[nodiscard]] bool CheckModelCapacity(ModelId model, MeshSize extra);

/// The same, and also makes the room in the pools.
[[nodiscard]] bool ReserveModelCapacity(ModelId model, MeshSize extra);

/// How much geometry free memory would hold, up to 65535 of each.
MeshSize EstimateGeometryRoom(uint32_t availableBytes = GetAvailableMemory());

}  // namespace loomcast
