// What the polygon pipeline makes of a ray-traced object besides its polygons: the object's ray
// scene, one surface per face, and one ray triangle per triangle of every face, each handed to the
// scan polygon that draws it. The grid is built once the last face is in.
//
// A face's surface shares the face's texture layers with the face's scan polygons, and each of its
// triangles carries those layers' coordinates at its corners, so that a hit is textured as the
// face is where the eye sees it; the surface's environment layer is what rays leaving the object
// see.
//
// Everything lives in the frame's arena. A face that cannot be split into triangles fails the
// frame; running out of memory raises the arena's flag.
#pragma once

#include <optional>
#include <span>

#include "engine/raster/ray/ray_scene.h"
#include "engine/raster/triangulation/face_converter.h"
#include "engine/render/pipeline/face_layers.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// The first of the model's materials that is ray-traced this frame, when the scene's
/// reflections are on.
const MaterialRenderRecord* FindRayTracedRecord(const ScanlineFrame& frame, const MeshView& mesh);

class RayFaces {
 public:
  /// Null scene, and nothing to do, unless the object has a ray-traced material.
  RayFaces(ScanlineFrame& frame, const MeshView& mesh, Vec3 centre, double radius);

  bool IsTraced() const { return scene_ != nullptr; }
  /// The scene could not be had: the arena's flag is raised.
  bool Failed() const { return failed_; }

  /// Splits `face` and makes its surface from the face's layers and colour and the object's
  /// highlight strength (0..1). The layers must live as long as the frame. False when the face
  /// cannot be split or memory runs out.
  [[nodiscard]] bool BeginFace(int face, bool flipFaces, const FaceLayers& layers,
                               const SceneColour& colour, double highlightStrength,
                               const PointLightDirection* pointLights);
  std::span<const ConvertedTriangle> Triangles() const { return converter_.Triangles(); }

  /// The ray triangle of `triangle`, whose corners are at eye-space `positions` with shading
  /// `normals`, with the face's layer coordinates at its corners; null when it is dropped or
  /// memory runs out.
  RayTriangle* AddTriangle(const ConvertedTriangle& triangle, const RayTriangleCorners& corners,
                           Vec3 faceNormal, bool flat);

  void EndFace() { converter_.Reset(); }
  /// Builds the grid; false when memory runs out.
  [[nodiscard]] bool Finish();

  RayScene* Scene() const { return scene_; }

 private:
  /// The first ray-traced material among the face's own slots, else the object's.
  const MaterialRenderRecord& FaceTracedRecord(int face) const;
  [[nodiscard]] bool AttachLayerCoordinates(RayTriangle& triangle,
                                            const ConvertedTriangle& corners);

  ScanlineFrame& frame_;
  const MeshView& mesh_;
  const MaterialRenderRecord* traced_ = nullptr;
  RayScene* scene_ = nullptr;
  RaySurface* surface_ = nullptr;
  FaceLayers layers_;
  FaceConverter converter_;
  bool failed_ = false;
};

}  // namespace loomcast
