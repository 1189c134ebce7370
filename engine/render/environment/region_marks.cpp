/*
 * Sets the region mark on the visible meshes that the current camera's view shows during a region
 * redraw and takes it off on destruction, so the `RegionMarks` object must outlive the work that
 * reads the marks.
 */
#include "engine/render/environment/region_marks.h"

#include <optional>

#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {

namespace {

/// The model of a visible mesh, with its bounds.
std::optional<ModelRecord> VisibleModel(const ObjectRecord& record) {
  if (record.type != ObjectType::Mesh || !record.IsVisible()) return std::nullopt;
  std::optional<ModelRecord> model = ReadModel(record.Model());
  if (model && !model->flags.Has(ModelFlag::BoundsValid)) {
    ComputeModelBounds(record.Model());
    // The record was read before the bounds were computed, so it is read again to get them.
    model = ReadModel(record.Model());
  }
  return model;
}

}  // namespace

RegionMarks::RegionMarks() {
  if (!IsRegionRender()) return;
  marked_ = true;
  const View view = ViewOfCurrentCamera(false);
  for (const ObjectId object : ObjectsInUse()) {
    ObjectRecord& record = GetSceneObject(object);
    const std::optional<ModelRecord> model = VisibleModel(record);
    record.flags.Set(
        ObjectFlag::InRegion,
        model && BoxMeetsView(view, *model, view.worldToView * GetWorldMatrix(object)));
  }
}

RegionMarks::~RegionMarks() {
  // Follows what the constructor did, not whether a region redraw is still on.
  if (!marked_) return;
  for (const ObjectId object : ObjectsInUse()) {
    GetSceneObject(object).flags.Clear(ObjectFlag::InRegion);
  }
}

}  // namespace loomcast
