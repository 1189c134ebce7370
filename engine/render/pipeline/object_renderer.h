// The polygon pipeline of the scan-line frame: for one object at a time it builds the matrices,
// rejects what lies outside the view, projects the vertices, lights faces (flat path) or corners
// (smooth path), clips every face and hands its edges to the rasteriser as one `ScanPolygon`.
//
// The frame calls `RenderObject` when its scan reaches the object's first line, so every edge of
// the object starts at or below that line. Scratch tables live for one object; polygons and edges
// come from the frame's arena and belong to the rasteriser once filed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/frame/scan_converter.h"
#include "engine/render/pipeline/clipper.h"
#include "engine/render/pipeline/face_layers.h"
#include "engine/render/pipeline/projection.h"
#include "engine/render/pipeline/vertex_lighting.h"
#include "engine/render/pipeline/view_normal_cache.h"
#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/ids.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// What the frame control decides for the pipeline beyond the frame's view.
struct PipelineSettings {
  /// Near testing on, far testing off: the defaults that keep an ordinary scene whole.
  DepthTests depthTests{DepthTest::Near};
};

/// The refraction index of the first of the model's materials that is ray-traced this frame, when
/// the scene's reflections are on.
std::optional<double> FindRayTracedMaterial(const ScanlineFrame& frame, const MeshView& mesh);

/// The view's projection window.
ProjectionWindow ViewWindow(const View& view);

class ObjectRenderer {
 public:
  ObjectRenderer(ScanlineFrame& frame, ScanConverter& converter, const PipelineSettings& settings);

  /// Renders one object. Failures end it early; running out of memory raises the arena's flag.
  void RenderObject(ObjectId object);

  /// How many faces were started and not culled this frame.
  int FacesStarted() const { return facesStarted_; }

 private:
  struct ObjectState;

  void RenderFlatPath(ObjectState& state);
  void RenderSmoothPath(ObjectState& state);
  void BuildPointLightList(ObjectState& state);
  void StoreFacetedCornerNormals(ObjectState& state);
  ClipCorner MakeCorner(const ObjectState& state, size_t corner, const CornerColour& colour,
                        const CornerColour& highlight, const FaceLayers& layers, bool contour);
  /// Sets `layers` to the face's texture layers, and attaches them to `face`, which is as the
  /// arena gave it.
  void StartFaceLayers(const ObjectState& state, const PolygonRecord& polygon, ScanPolygon& face,
                       FaceLayers& layers) const;
  /// After a polygon's corners: the A-buffer layers' shifts (for a face), and the corners'
  /// attribute lists given back now that the edges hold their own copies.
  void FinishPolygonAttributes(PolygonClipper& clipper, const FaceLayers& layers, bool contour);
  /// `FinishPolygonAttributes` for a polygon with layers or coordinates.
  void FinishLayeredAttributes(PolygonClipper& clipper, const FaceLayers& layers, bool contour);
  /// How a polygon's outline ended.
  enum class FaceClose : uint8_t {
    OutOfMemory,
    Contour,  ///< A hole of the face before.
    Dropped,  ///< A face that made no edges: it went back with its layers, and `face` is null.
    Kept,
  };
  /// After a polygon's corners were clipped: its attributes finished, and a face without edges
  /// given back.
  FaceClose CloseFace(PolygonClipper& clipper, ScanPolygon*& face, FaceLayers& layers,
                      bool contour);
  Vec3 ViewPosition(const ObjectState& state, size_t corner) const;
  /// Where the `count` corners from `start` lie, from their vertices' clip codes.
  struct PolygonReach {
    /// They all lie beyond one plane of the view: clipping leaves nothing of the polygon.
    bool whollyOutside = false;
    /// The corners go to the screen as they are, as the table's vertices: they lie inside every
    /// plane of the view, or the object does, and there is no panorama to place them.
    bool wholeToScreen = false;
  };
  PolygonReach ReachOf(const ObjectState& state, size_t start, size_t count) const;
  /// The unit normal in view space of the polygon whose `count` corners start at `start`, from its
  /// vertices' view positions before they are rounded to floats.
  Vec3 ViewFaceNormal(const ObjectState& state, size_t start, size_t count) const;
  void SetupPolygonShading(const ObjectState& state, ScanPolygon& polygon,
                           const SceneColour& colourSource, const std::array<int32_t, 3>& second,
                           Vec3 normal, bool facing);

  ScanlineFrame& frame_;
  ScanConverter& converter_;
  PipelineSettings settings_;
  ClipSettings clip_;
  ProjectionSettings projection_;
  std::vector<ProjectedVertex> vertices_;
  std::vector<ProjectedScreenPoint> screenPoints_;
  /// Each vertex's clip code in one byte (`ReachCode`), read for every polygon's reach.
  std::vector<uint8_t> reachCodes_;
  /// Each vertex in scaled clip space, for the corners on it.
  std::vector<Vec3> clipPositions_;
  /// Each vertex in view space, in doubles: face normals are taken from these.
  std::vector<Vec3d> exactViewPositions_;
  std::vector<AttributeRecord*> cornerAttributes_;
  /// The edge ends of a polygon that goes whole to the screen, as the table's vertices.
  std::array<EdgeVertex, PolygonClipper::kMaxInsideCorners> insideEnds_;
  int facesStarted_ = 0;
  /// Keeps the normals of this frame's meshes for the next frame.
  ViewNormalCache::FrameUse normalCacheUse_;
};

}  // namespace loomcast
