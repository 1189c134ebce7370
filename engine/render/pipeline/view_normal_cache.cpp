/*
 * Finds or builds the view-space normals of a posed mesh. `Normals` looks through the meshes kept
 * under the model's index, takes the first that `Matches`, and otherwise has `Build` make one.
 * Either way the mesh is marked used, and `CloseFrame` goes by that mark when the outermost
 * `FrameUse` ends. Nothing here takes a lock.
 */
#include "engine/render/pipeline/view_normal_cache.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/scene/geometry/model_table.h"

namespace loomcast {

ViewNormalCache& GetViewNormalCache() {
  static ViewNormalCache cache;
  return cache;
}

ViewNormalCache::FrameUse::FrameUse() { GetViewNormalCache().OpenFrame(); }
ViewNormalCache::FrameUse::~FrameUse() { GetViewNormalCache().CloseFrame(); }

bool ViewNormalCache::Mesh::Matches(const ViewNormalsRequest& request, uint64_t version) const {
  // The size check comes before the loop because the loop indexes the request's vertices by the
  // kept count.
  if (geometryVersion != version || flipFaces != request.flipFaces ||
      smoothByEdges != request.smoothByEdges || perspective != request.perspective ||
      viewPositions.size() != request.vertices.size()) {
    return false;
  }
  // Bit for bit: a zero's sign or a NaN's payload can reach a normal.
  for (size_t v = 0; v < viewPositions.size(); ++v) {
    if (std::memcmp(&viewPositions[v], &request.vertices[v].view, sizeof(Vec3)) != 0) return false;
  }
  return true;
}

const ViewNormals& ViewNormalCache::Normals(const ViewNormalsRequest& request) {
  const uint64_t version = GetModel(request.model).geometryVersion;
  // Makes an empty list for a model not seen before. If building then throws, the empty list stays
  // until `CloseFrame` erases it.
  std::vector<std::unique_ptr<Mesh>>& kept = meshes_[request.model.Index()];
  for (const std::unique_ptr<Mesh>& mesh : kept) {
    if (mesh->Matches(request, version)) {
      mesh->used = true;
      return mesh->normals;
    }
  }
  // The list holds pointers, so growing it does not move meshes whose normals were already handed
  // out. A mesh of an older geometry version stays beside the new one until the outermost close.
  kept.push_back(Build(request, version));
  return kept.back()->normals;
}

std::unique_ptr<ViewNormalCache::Mesh> ViewNormalCache::Build(const ViewNormalsRequest& request,
                                                              uint64_t version) {
  auto mesh = std::make_unique<Mesh>();
  mesh->geometryVersion = version;
  mesh->flipFaces = request.flipFaces;
  mesh->smoothByEdges = request.smoothByEdges;
  mesh->perspective = request.perspective;
  // Without this mark the mesh would be dropped at the close of the very frame that built it.
  mesh->used = true;
  mesh->viewPositions.reserve(request.vertices.size());
  for (const ProjectedVertex& vertex : request.vertices) mesh->viewPositions.push_back(vertex.view);

  // The normals.
  const NormalSource source{
      .model = request.model, .viewPositions = mesh->viewPositions, .flipFaces = request.flipFaces};
  ViewNormals& normals = mesh->normals;
  normals.faces = BuildFaceNormals(source);
  if (request.smoothByEdges) {
    normals.creases = BuildCreaseVertexNormals(source, normals.faces);
  } else {
    normals.vertices = AccumulateVertexNormals(source, normals.faces, SparseVertices::Interpolate);
  }

  // The directions to the eye, and whether each vertex's own normal faces it.
  normals.eyeDirections.reserve(request.vertices.size());
  for (const ProjectedVertex& vertex : request.vertices) {
    normals.eyeDirections.push_back(ExactDirectionToEye(vertex.view, request.perspective));
  }
  // Comes to 0 when the normals follow the smooth edges, as `vertices` is then empty.
  const size_t eyes = std::min(normals.eyeDirections.size(), normals.vertices.size());
  normals.vertexEyes.reserve(eyes);
  for (size_t v = 0; v < eyes; ++v) {
    normals.vertexEyes.push_back(FacingFrom(normals.eyeDirections[v], normals.vertices[v].normal));
  }
  return mesh;
}

void ViewNormalCache::CloseFrame() {
  // With a nested frame inside another, the inner close takes the count from 2 to 1 and drops
  // nothing, so the outer frame's references hold.
  if (--openFrames_ > 0) return;
  for (auto entry = meshes_.begin(); entry != meshes_.end();) {
    std::vector<std::unique_ptr<Mesh>>& kept = entry->second;
    std::erase_if(kept, [](const std::unique_ptr<Mesh>& mesh) { return !mesh->used; });
    // The next frame has to ask again: a mesh used in one frame but not in the following one goes
    // when that second frame closes.
    for (const std::unique_ptr<Mesh>& mesh : kept) mesh->used = false;
    // `erase` gives the entry after the erased one, which is why the loop header does not advance.
    entry = kept.empty() ? meshes_.erase(entry) : std::next(entry);
  }
}

}  // namespace loomcast
