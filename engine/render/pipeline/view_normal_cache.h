// The view-space normals of the meshes that a frame drew, with their vertices' directions to the
// eye, kept for the frames after it.
//
// A mesh's normals in view space follow from its faces and its vertices' view positions alone, and
// the directions to the eye from the positions and the projection. A still object under a still
// camera has the same view positions each frame, so they are taken again rather than built anew.
// Any edit of a model's faces or points gives the model a new geometry version, and a move of the
// object or of the camera gives other view positions: either builds the normals again. View
// positions are matched bit for bit, so kept normals are exactly the ones that building would give.
//
// A frame opens a `FrameUse` for as long as it renders, and nested frames open their own inside it.
// When the outermost use closes, every mesh that no frame asked for meanwhile is dropped, so the
// cache holds at most the normals of the last frame's meshes. References that `Normals` gives stay
// valid until then.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/render/pipeline/projection.h"
#include "engine/render/pipeline/vertex_lighting.h"
#include "engine/scene/ids.h"
#include "engine/scene/normals/mesh_normals.h"

namespace loomcast {

/// One mesh's normals in view space.
struct ViewNormals {
  FaceNormalTable faces;
  /// One for each vertex, averaged over its faces; empty when they follow the smooth edges.
  std::vector<VertexShadeRecord> vertices;
  VertexNormalLists creases;  ///< Averaged across the smooth edges only, when they follow them.
  /// Per vertex, as `ExactDirectionToEye` gives them.
  std::vector<Vec3d> eyeDirections;
  /// Per vertex, of its own normal in `vertices`; empty when the normals follow the smooth edges.
  std::vector<EyeFacing> vertexEyes;
};

/// How a mesh's normals are asked for: the model, as it is posed in `vertices`.
struct ViewNormalsRequest {
  ModelId model;
  std::span<const ProjectedVertex> vertices;
  bool flipFaces = false;
  bool smoothByEdges = false;
  bool perspective = false;
};

class ViewNormalCache {
 public:
  /// Marks a frame's rendering, from its start to its end, however it ends.
  class FrameUse {
   public:
    FrameUse();
    ~FrameUse();
    FrameUse(const FrameUse&) = delete;
    FrameUse& operator=(const FrameUse&) = delete;
  };

  /// The normals of the request's mesh: those kept, when the model's geometry version, the view
  /// positions, the way of smoothing and the projection are as they were; else built and kept.
  /// Throws `std::bad_alloc`, keeping nothing new.
  const ViewNormals& Normals(const ViewNormalsRequest& request);

  /// Drops every mesh's normals, when the scene they were for goes. No frame may be open.
  void Clear() { meshes_.clear(); }

 private:
  struct Mesh {
    uint64_t geometryVersion = 0;
    bool flipFaces = false;
    bool smoothByEdges = false;
    bool perspective = false;
    bool used = false;  ///< Asked for since the outermost frame began.
    std::vector<Vec3> viewPositions;
    ViewNormals normals;

    bool Matches(const ViewNormalsRequest& request, uint64_t version) const;
  };

  static std::unique_ptr<Mesh> Build(const ViewNormalsRequest& request, uint64_t version);
  void OpenFrame() { ++openFrames_; }
  void CloseFrame();

  /// By model index. A model can be drawn from more than one view in a frame.
  std::unordered_map<uint16_t, std::vector<std::unique_ptr<Mesh>>> meshes_;
  int openFrames_ = 0;
};

ViewNormalCache& GetViewNormalCache();

}  // namespace loomcast
