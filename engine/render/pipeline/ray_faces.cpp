#include "engine/render/pipeline/ray_faces.h"

#include "engine/scene/settings/render_settings.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

const MaterialRenderRecord* FindRayTracedRecord(const ScanlineFrame& frame, const MeshView& mesh) {
  const Flags<SceneRenderFlag> scene = RenderSettings().flags;
  if (!scene.HasAny(SceneRenderFlag::SphereMaps, SceneRenderFlag::SceneReflections)) {
    return nullptr;
  }
  for (const MaterialSlot slot : mesh.slots) {
    if (!slot || slot.Index() >= frame.materials.size()) continue;
    const MaterialRenderRecord& record = frame.materials[slot.Index()];
    if (record.secondFlags.Has(MaterialSecondFlag::RayTraced)) return &record;
  }
  return nullptr;
}

RayFaces::RayFaces(ScanlineFrame& frame, const MeshView& mesh, Vec3 centre, double radius)
    : frame_(frame), mesh_(mesh), traced_(FindRayTracedRecord(frame, mesh)) {
  if (!traced_) return;
  scene_ = CreateRayScene(frame.arena);
  // The traced material is the layer that rays leaving the object see the environment through.
  environmentLayer_ = frame.arena.Take<SpanRecord>();
  if (!scene_ || !environmentLayer_) {
    scene_ = nullptr;
    failed_ = true;
    return;
  }
  scene_->centre = centre;
  scene_->radius = radius;
  environmentLayer_->materialIndex = static_cast<uint16_t>(traced_ - frame.materials.data());
  environmentLayer_->flags.Set(LayerFlag::ReflectionMapped);
}

bool RayFaces::BeginFace(int face, bool flipFaces, const SceneColour& colour,
                         double highlightStrength, const PointLightDirection* pointLights) {
  if (!converter_.Convert(mesh_, face, flipFaces ? FaceWinding::AsGiven : FaceWinding::Reversed)) {
    return false;
  }
  surface_ = CreateRaySurface(frame_.arena);
  if (!surface_) return false;
  surface_->refractionIndex = traced_->scale;
  surface_->quality = traced_->samplingDepth;
  surface_->specular = highlightStrength;
  surface_->alpha = colour.transparency * (1.0 / 255);
  surface_->colour = {colour.blue, colour.green, colour.red, colour.transparency};
  surface_->layers = environmentLayer_;
  surface_->layerCount = 1;
  surface_->lightDirections = pointLights;
  return true;
}

RayTriangle* RayFaces::AddTriangle(const RayTriangleCorners& corners, Vec3 faceNormal, bool flat) {
  return AddRayTriangle(frame_.arena, *scene_, corners, faceNormal, surface_, flat);
}

bool RayFaces::Finish() { return !scene_ || BuildRayGrid(frame_.arena, *scene_); }

}  // namespace loomcast
