// Hands a mesh's triangles to OpenGL, and keeps them there in display lists, one for each batch.
//
// A mesh is compiled when it is drawn for the second time, so one that is bent anew for every frame
// never is. The lists go with their context, which must be current for every call.
#pragma once

#include <cstdint>
#include <map>

#include "engine/device/device_mesh.h"

namespace loomcast {

class MeshLists {
 public:
  /// The mesh must outlast the drawing of its batches.
  void Select(const DeviceMesh& mesh);
  /// One of the selected mesh's own `batches`.
  void DrawBatch(const MeshPart& batch) const;

  /// Deletes the lists of the meshes that were not selected since the last call.
  void DeleteUndrawn();

 private:
  struct Lists {
    unsigned first = 0;  ///< 0 while there are none.
    int count = 0;
    bool drawn = false;
  };

  std::map<uint64_t, Lists> lists_;  ///< By build number.
  const DeviceMesh* selected_ = nullptr;
  unsigned selectedFirst_ = 0;
};

}  // namespace loomcast
