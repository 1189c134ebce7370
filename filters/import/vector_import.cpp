#include <cmath>

#include "engine/core/host.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_redraw.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/shading/texture/texture_edits.h"
#include "filters/filter_ui.h"
#include "filters/formats/filter_formats.h"
#include "filters/import/picture_import_model.h"
#include "filters/import/raster_import.h"

namespace loomcast {
namespace {

/// The filter whose pictures have their touching polygons of one colour joined.
constexpr std::string_view kPostScriptFilter = "imPS_2.flt";

// What imported meshes get: no highlight, the widest highlight, and no lighting.
constexpr float kImportedHighlightSize = 24.1f;

/// Fits picture `n` into the current view, centred on the world origin. False, leaving the
/// transform alone, for a picture without extent or of zero width or height.
bool FitImportPicture(const PictureImportModel& model, int n, ImportTransform& transform) {
  const ExtentImportElement* extent = model.PictureExtent(n);
  if (!extent) return false;
  const Vec3d p1 = extent->Corners()[0];
  const Vec3d p2 = extent->Corners()[1];
  const double dx = p2.x - p1.x;
  const double dy = p2.y - p1.y;
  const FrameCorners view = MapViewCornersToWorld();
  const double width = std::abs(double(view.last.x) - view.first.x);
  const double height = std::abs(double(view.first.y) - view.last.y);
  if (dx == 0 || dy == 0 || height == 0) return false;

  const double aspect = dx / dy;
  if (width / height < aspect) {
    const double fitted = width / aspect;
    transform.scale = {1.0 / dx * width, 1.0 / dy * fitted};
    transform.fittedHeight = fitted;
    transform.placement = Matrix4::Translation(Vec3d{-width / 2, -fitted / 2, 0}.As<float>());
  } else {
    const double fitted = aspect * height;
    transform.scale = {1.0 / dx * fitted, 1.0 / dy * height};
    transform.fittedHeight = height;
    transform.placement = Matrix4::Translation(Vec3d{-fitted / 2, -height / 2, 0}.As<float>());
  }
  transform.origin = {p1.x, p1.y};
  return true;
}

/// Joins the touching polygons of one colour in picture `n` of a PostScript import.
void MergePictureContours(PictureImportModel& model, int n) {
  ImportElement* picture = model.Element(n);
  if (model.Kind() != ImportKind::PostScript || !picture) return;
  std::vector<PolygonImportElement*> polygons;
  polygons.reserve(picture->PolygonCount());
  picture->CollectPolygons(polygons);
  for (size_t i = 0; i < polygons.size(); ++i) {
    for (size_t j = i + 1; j < polygons.size();) {
      // A polygon that went into another is deleted, so it leaves the list too.
      if (polygons[i]->Colour() == polygons[j]->Colour() &&
          MergePolygonPair(*picture, *polygons[i], *polygons[j])) {
        polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
  }
}

/// Takes the partly built group out of the scene again.
void DeleteImportGroup(PictureImportModel& model) {
  if (model.Group()) {
    SetCurrentObject(model.Group());
    Selection().SelectOnly(model.Group(), SelectScope::Self);
    DeleteSelectedObjects({});
  }
  model.SetGroup({});
  EngineStopFlag::Clear();
}

void SetImportedObjectAttributes(ObjectId group) {
  Selection().SelectOnly(group, SelectScope::Self);
  for (const ObjectId object : Selection().CopyFilteredList(IsNotGroup)) {
    SetCurrentObject(object);
    ObjectRecord& record = GetSceneObject(object);
    record.highlightStrength = 0;
    record.highlightSize = kImportedHighlightSize;
    record.flags.Set(ObjectFlag::Unlit);
    // Sphere-mapped materials go, and the object's material features are gathered anew.
    ResetTextureFlags(static_cast<int>(TextureReset::SphereMapped), false);
  }
}

void FinishImportedObjects(ObjectId group) {
  SetCurrentObject(group);
  if (group) SetImportedObjectAttributes(group);
  SetCurrentObject(group);
  FinishBuildAndRedraw(true);
}

}  // namespace

void BuildPictureImport(PictureImportModel& model) {
  model.SetTotal(model.TotalCount());

  for (int n = 1; n <= model.ElementCount(); ++n) {
    ImportTransform transform;
    if (FitImportPicture(model, n, transform)) {
      MergePictureContours(model, n);
      model.BuildElement(transform, n);
    }
    if (EngineStopFlag::IsRaised()) break;
  }
  ShowHostProgress(HostProgressCode::Finished);

  if (EngineStopFlag::IsRaised() || model.RanOutOfMemory()) DeleteImportGroup(model);
  FinishImportedObjects(model.Group());
}

FilterStatus ImportVectorFile(std::string_view fileName) {
  if (fileName.size() > kMaxFilterPath) return FilterStatus::LibraryMissing;
  const std::optional<std::string> filter = FilterNameForFile(fileName);
  if (!filter) return FilterStatus::LibraryMissing;

  PictureImportModel model(*filter == kPostScriptFilter ? ImportKind::PostScript
                                                        : ImportKind::OtherVector);
  model.SetSourceName(fileName);
  const OwnerWindow owner = FilterUi().MainWindow();
  const FilterParameterBlock block{.ownerWindow = owner.window,
                                   .instanceA = owner.instance,
                                   .instanceB = owner.instance,
                                   .clientData = &model};

  ShowHostStatus(HostStatusCode::ImportStarted);
  ShowHostStatus(HostStatusCode::BuildingVectorPicture);
  FilterStatus status = ImportThroughFilter(block, FilterPath(*filter), fileName);
  if (status == FilterStatus::Done) {
    BuildPictureImport(model);
    if (model.RanOutOfMemory()) status = FilterStatus::OutOfMemory;
  }
  ShowHostStatus(HostStatusCode::ImportFinished);
  return status;
}

}  // namespace loomcast
