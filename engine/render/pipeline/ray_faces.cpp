/*
 * Builds the ray-tracing counterpart of an object's faces when one of its materials is ray-traced.
 * The constructor decides whether there is a scene at all; each face then gets a surface, which
 * the triangles added after it share, and finishing builds the grid over them. The current face's
 * surface, layers and triangle split are members, so a face must have begun successfully before
 * its triangles are added.
 */
#include "engine/render/pipeline/ray_faces.h"

#include "engine/raster/texture/texture_sample_state.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

namespace {

// An empty slot or one past the material table gives null, just like a material that is not
// traced, so searches simply move on.
const MaterialRenderRecord* TracedRecordAt(const ScanlineFrame& frame, MaterialSlot slot) {
  if (!slot || slot.Index() >= frame.materials.size()) return nullptr;
  const MaterialRenderRecord& record = frame.materials[slot.Index()];
  return record.secondFlags.Has(MaterialSecondFlag::RayTraced) ? &record : nullptr;
}

}  // namespace

const MaterialRenderRecord* FindRayTracedRecord(const ScanlineFrame& frame, const MeshView& mesh) {
  const Flags<SceneRenderFlag> scene = RenderSettings().flags;
  // Either flag is enough. The first traced slot in mesh order wins and later serves as the
  // fallback for faces without a traced material.
  if (!scene.HasAny(SceneRenderFlag::SphereMaps, SceneRenderFlag::SceneReflections)) {
    return nullptr;
  }
  for (const MaterialSlot slot : mesh.slots) {
    if (const MaterialRenderRecord* record = TracedRecordAt(frame, slot)) return record;
  }
  return nullptr;
}

RayFaces::RayFaces(ScanlineFrame& frame, const MeshView& mesh, Vec3 centre, double radius)
    : frame_(frame), mesh_(mesh), traced_(FindRayTracedRecord(frame, mesh)) {
  // Leaves the scene null without marking a failure: an object with nothing to trace is a normal
  // case.
  if (!traced_) return;
  scene_ = CreateRayScene(frame.arena);
  if (!scene_) {
    failed_ = true;
    return;
  }
  scene_->centre = centre;
  scene_->radius = radius;
}

// Needs a traced object, since the fallback dereferences `traced_`. A face with slots {plain, B}
// gets B even if the object's first traced material is A.
const MaterialRenderRecord& RayFaces::FaceTracedRecord(int face) const {
  const auto index = static_cast<size_t>(face);
  if (index >= mesh_.polygons.size()) return *traced_;
  const PolygonRecord& polygon = mesh_.polygons[index];
  for (uint16_t i = 0; i < polygon.slotCount; ++i) {
    const size_t slot = size_t{polygon.firstSlot} + i;
    if (slot >= mesh_.slots.size()) break;
    if (const MaterialRenderRecord* record = TracedRecordAt(frame_, mesh_.slots[slot])) {
      return *record;
    }
  }
  return *traced_;
}

bool RayFaces::BeginFace(int face, bool flipFaces, const FaceLayers& layers,
                         const SceneColour& colour, double highlightStrength,
                         const PointLightDirection* pointLights) {
  // Without flipping, the corners are converted in reversed order; a flipped face keeps the order
  // given.
  if (!converter_.Convert(mesh_, face, flipFaces ? FaceWinding::AsGiven : FaceWinding::Reversed)) {
    return false;
  }
  surface_ = CreateRaySurface(frame_.arena);
  if (!surface_) return false;
  layers_ = layers;
  const MaterialRenderRecord& traced = FaceTracedRecord(face);
  surface_->refractionIndex = traced.scale;
  surface_->quality = traced.samplingDepth;
  surface_->specular = highlightStrength;
  // Maps 0..255 to 0..1: a transparency of 51 becomes 0.2.
  surface_->alpha = colour.transparency * (1.0 / 255);
  surface_->colour = {colour.blue, colour.green, colour.red, colour.transparency};
  // The face's own layers: rays leave the object through its environment layer, and its hits are
  // textured by the others.
  surface_->layers = layers.chain;
  surface_->layerCount = static_cast<int16_t>(layers.count);
  surface_->lightDirections = pointLights;
  return true;
}

bool RayFaces::AttachLayerCoordinates(RayTriangle& triangle, const ConvertedTriangle& corners) {
  const size_t count = layers_.count;
  if (count == 0) return true;
  // Points are grouped by corner, then by layer: with two layers there are six, and corner 1
  // starts at index 2.
  const std::span<TexelPoint> points = frame_.arena.TakeArray<TexelPoint>(3 * count);
  if (points.empty()) return false;
  for (size_t k = 0; k < 3; ++k) {
    // The coordinates as the face's corner attributes carry them: 1/65536 of the picture, or the
    // three coordinates of a solid layer.
    const auto corner = static_cast<size_t>(corners.corners[k]);
    AttributeRecord* list = MakeCornerAttributes(frame_, layers_, mesh_, corner, true, false);
    if (!list) {
      frame_.arena.RaiseOutOfMemory();
      return false;
    }
    size_t i = 0;
    // Both bounds matter: a longer list is cut at the layer count, so it cannot run into the next
    // corner's points.
    for (const AttributeRecord* record = list; record && i < count; record = record->next, ++i) {
      points[k * count + i] = {record->s.value, record->t.value, record->w.value};
    }
    // The values have been copied into `points`, so the temporary records can go back to the arena
    // at once.
    ReleaseAttributes(frame_.arena, list);
  }
  triangle.layerCoordinates = points;
  return true;
}

RayTriangle* RayFaces::AddTriangle(const ConvertedTriangle& triangle,
                                   const RayTriangleCorners& corners, Vec3 faceNormal, bool flat) {
  RayTriangle* added = AddRayTriangle(frame_.arena, *scene_, corners, faceNormal, surface_, flat);
  if (!added || !AttachLayerCoordinates(*added, triangle)) return nullptr;
  return added;
}

// No scene counts as success, so untraced objects need no special case; a scene that could not be
// created is reported by `Failed` instead.
bool RayFaces::Finish() { return !scene_ || BuildRayGrid(frame_.arena, *scene_); }

}  // namespace loomcast
