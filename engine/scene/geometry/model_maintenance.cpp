/*
 * Removes polygons by compacting a model's runs in place, and removes objects by marking them and
 * purging what is marked. Compaction first settles which vertices stay and their new numbers, then
 * moves the vertices, then the faces with their corners renumbered. A purge clears old marks,
 * marks the selected objects with their models and shapes, spares models that a surviving object
 * shows, and clears the marks again afterwards.
 */
#include "engine/scene/geometry/model_maintenance.h"

#include <algorithm>

#include "engine/image/image_registry.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/runs.h"
#include "engine/scene/hooks.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_redraw.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {
namespace {

using PolygonTest = std::function<bool(int polygon)>;

/// Where a vertex goes when its model is compacted.
struct VertexFate {
  bool kept = false;
  // Has a meaning only when `kept` is set.
  uint16_t newIndex = 0;
};

/// Decides the fate of each vertex, and counts those that stay.
size_t ChooseVertices(ModelId model, const PolygonTest& remove, std::span<VertexFate> fates) {
  for (const Face face : ModelFaces(model)) {
    if (remove(face.index)) continue;
    for (const CornerRecord& corner : face.corners) {
      // A corner that names a vertex past the end keeps none, and must not write outside the
      // table.
      if (corner.vertex < fates.size()) fates[corner.vertex].kept = true;
    }
  }
  // New numbers follow the old order: if vertex 1 of 0 to 3 goes, then 0, 2 and 3 become 0, 1 and
  // 2.
  uint16_t kept = 0;
  for (VertexFate& fate : fates) {
    if (fate.kept) fate.newIndex = kept++;
  }
  return kept;
}

void CompactVertices(ModelId model, std::span<const VertexFate> fates, size_t kept) {
  const std::span<VertexRecord> vertices = EditModelVertices(model);
  for (size_t index = 0; index < fates.size(); ++index) {
    // A new index is never above the old one, so going upwards overwrites no vertex that is still
    // to be moved.
    if (fates[index].kept) vertices[fates[index].newIndex] = vertices[index];
  }
  ResizeRun<VertexRecord>(model, kept, kept);
}

/// Returns whether a polygon with a colour of its own went.
bool CompactFaces(ModelId model, const PolygonTest& remove, std::span<const VertexFate> fates) {
  // Fetched after the vertex run was resized, as a resize ends the life of earlier spans.
  const std::span<PolygonRecord> polygons = EditModelPolygons(model);
  const std::span<CornerRecord> corners = EditModelCorners(model);
  size_t polygonCount = 0;
  size_t cornerCount = 0;
  bool colourRemoved = false;
  for (const Face face : ModelFaces(model)) {
    if (remove(face.index)) {
      colourRemoved |= face.polygon.flags.Has(PolygonFlag::OwnColour);
      continue;
    }
    for (CornerRecord corner : face.corners) {
      if (corner.vertex < fates.size()) corner.vertex = fates[corner.vertex].newIndex;
      // Both counts grow by what was kept, so writing never gets ahead of the face being read.
      corners[cornerCount++] = corner;
    }
    polygons[polygonCount++] = face.polygon;
  }
  ResizeRun<PolygonRecord>(model, polygonCount, polygonCount);
  ResizeRun<CornerRecord>(model, cornerCount, cornerCount);
  return colourRemoved;
}

void ClearDeletionMarks() {
  SetObjectFlagBits(0, ObjectCount(), {.markedForDeletion = false});
  for (const ModelId model : StoredModels())
    GetModel(model).flags.Clear(ModelFlag::MarkedForDeletion);
  for (int shape = 0; shape < SplineShapeCount(); ++shape) {
    GetSplineShape(ShapeId(shape)).flags.Clear(ShapeFlag::MarkedForDeletion);
  }
}

bool IsDeletable(const ObjectRecord& object) {
  return !object.options.Has(ObjectOption::Protected);
}

bool IsErasable(const ObjectRecord& object) { return IsDeletable(object) && IsNotGroup(object); }

void JournalDeletion(ObjectId object) {
  if (GetSceneObject(object).firstMotionRecord) {
    Observer().DeleteObjectScript(object);
    Authoring().BuildSubtreePaths(object);
  }
  Authoring().RecordEdit(SceneEdit::DeleteObject, object);
}

void MarkWithBelongings(ObjectId object, bool journal) {
  GetSceneObject(object).flags.Set(ObjectFlag::MarkedForDeletion);
  if (journal) JournalDeletion(object);
  const ObjectRecord& record = GetSceneObject(object);
  GetModel(record.Model()).flags.Set(ModelFlag::MarkedForDeletion);
  GetSplineShape(record.splineShape).flags.Set(ShapeFlag::MarkedForDeletion);
  if (record.type == ObjectType::Light) DeleteLight(object);
}

// Must run after the last object is marked. If objects 3 and 7 show one model and only 3 is
// marked, 7 takes the model's mark back.
void SpareModelsOfSurvivors() {
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (!record.flags.Has(ObjectFlag::MarkedForDeletion)) {
      GetModel(record.Model()).flags.Clear(ModelFlag::MarkedForDeletion);
    }
  }
}

}  // namespace

bool RemoveUnusedElements(ModelId model, const PolygonTest& remove) {
  if (model == kReservedModel || !ModelRecordAt(model)) return false;
  RecordPool<VertexFate> fates;
  // The one allocation for compaction comes before the first change to the model.
  if (!fates.Resize(ModelVertices(model).size())) return false;

  // `remove` is asked about a polygon here and again in `CompactFaces`, with its old index. Both
  // answers must agree, or a remaining corner could name a vertex that was dropped.
  const size_t keptVertices = ChooseVertices(model, remove, fates);
  if (keptVertices == 0) return DeleteModel(model);

  CompactVertices(model, fates, keptVertices);
  // The flags of an object can go stale only if a polygon with its own colour left, and several
  // objects may show the model.
  if (CompactFaces(model, remove, fates)) {
    for (const ObjectId object : ObjectsInUse()) {
      if (GetSceneObject(object).Model() == model) RefreshModelColourFlags(object);
    }
  }
  MarkModelVerticesChanged(model);
  // Editing the runs does not mark the scene as modified, so that is done here.
  MarkGeometryChanged();
  if (model == CurrentModel()) SetCurrentModel(model);  // The face walk has fewer faces now.
  return true;
}

bool CompactModel() {
  const FaceRange range = CurrentFaceRange();
  const auto inRange = [range](int polygon) {
    // Both ends count: a range from 2 to 4 removes three polygons.
    return polygon >= range.first && polygon <= range.last;
  };
  if (!RemoveUnusedElements(CurrentModel(), inRange)) return false;
  // The current object may have been deleted along with a model that had nothing left.
  if (IsObjectInUse(CurrentObject())) DrawObjectInViews(CurrentObject());
  return true;
}

bool RemoveModelPolygon(ModelId model, int polygon) {
  if (model == kScratchModel || !ReadPolygon(model, polygon)) return false;
  // Comes after the checks, so a bad index leaves an open build alone. The scratch model is
  // refused above because this would clear it.
  EndModelBuild();
  return RemoveUnusedElements(model, [polygon](int other) { return other == polygon; });
}

void RefreshModelColourFlags(ObjectId object) {
  ObjectRecord& record = GetSceneObject(object);
  bool colourDiffers = false;
  bool transparencyDiffers = false;
  for (const PolygonRecord& polygon : ModelPolygons(record.Model())) {
    if (!polygon.flags.Has(PolygonFlag::OwnColour)) continue;
    const SceneColour own = polygon.colour;
    // The object's own transparency is put in, so that only red, green and blue can differ here. A
    // polygon that differs in transparency alone affects just the other flag.
    colourDiffers |=
        SceneColour{own.red, own.green, own.blue, record.colour.transparency} != record.colour;
    transparencyDiffers |= own.transparency != record.colour.transparency;
  }
  if (!colourDiffers) record.flags.Clear(ObjectFlag::PolygonColours);
  if (!transparencyDiffers) record.flags.Clear(ObjectFlag::PolygonTransparencies);
}

void PurgeSelectedObjects(PurgeOptions options) {
  ClearDeletionMarks();
  // Grouping without journalling does nothing. One value decides both ends, so an opened group is
  // also closed.
  const bool grouped = options.journal && options.asGroup;
  if (grouped) Authoring().RecordEdit(SceneEdit::OpenGroup, {});

  if (options.eraseFirst) {
    for (const ObjectId object : Selection().CopyFilteredList(IsErasable)) {
      SetCurrentObject(object);
      RefreshViewsAfterEdit();
    }
  }
  for (const ObjectId object : Selection().CopyFilteredList(IsDeletable))
    MarkWithBelongings(object, options.journal);
  SpareModelsOfSurvivors();

  if (!AnyVisibleScriptedObject()) Observer().DeactivateScript();
  PurgeMarkedObjects();

  if (grouped) Authoring().RecordEdit(SceneEdit::CloseGroup, {});
  // A mark left on a surviving model would let a later `PurgeMarkedModels` delete it.
  ClearDeletionMarks();
}

void DeleteSelectedObjects(PurgeOptions options) {
  if (options.eraseFirst) Device().DeleteObjects(Selection().CopyFilteredList(IsSelected));
  PurgeSelectedObjects(options);
  // Comes last, because the steps above read the selection.
  Selection().DeselectAll();
}

void SetObjectFlagBits(int first, int end, ObjectMarks marks) {
  // Clamped to the slots that exist: with 20 objects, -5 to 1000 touches slots 0 to 19.
  for (int slot = std::max(first, 0); slot < std::min(end, ObjectCount()); ++slot) {
    Flags<ObjectFlag>& flags = GetSceneObject(ObjectId(slot)).flags;
    if (marks.markedForDeletion) flags.Set(ObjectFlag::MarkedForDeletion, *marks.markedForDeletion);
    if (marks.selected) flags.Set(ObjectFlag::Selected, *marks.selected);
    if (marks.inRegion) flags.Set(ObjectFlag::InRegion, *marks.inRegion);
  }
  if (marks.selected) Selection().InvalidateAllScreenBoxes();
}

// The name is not registered here, so a second call before that gives the same one. If numbers 1
// and 3 are taken, the result is "Envrn#2".
std::string UniqueEnvironmentName() {
  for (int number = 1;; ++number) {
    std::string name = "Envrn#" + std::to_string(number);
    if (!GetImageRegistry().FindImageByName(name)) return name;
  }
}

}  // namespace loomcast
