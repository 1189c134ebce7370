#include "engine/shading/texture/projected_textures.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_features.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/texture/texture_edits.h"

namespace loomcast {

namespace {

/// Coordinates this close to 0 are stored as 0.
constexpr double kZeroCoordinate = 1.525e-05;

enum class ProjectionPass {
  /// The frame's own view.
  Frame,
  /// A frame rendered into a picture at that picture's size.
  OutputSizedPicture,
};

ProjectionPass PassOf(const ScanlineFrame& frame) {
  return frame.output.picturePass && RenderSettings().flags.Has(SceneRenderFlag::OutputSizedPasses)
             ? ProjectionPass::OutputSizedPicture
             : ProjectionPass::Frame;
}

bool IsScreenProjected(const MaterialRecord& material, ProjectionPass pass) {
  if (material.textureKind == TextureKind::ScreenProjected) return true;
  return pass == ProjectionPass::Frame && material.mappingKind == MappingKind::FlatMirror;
}

ProjectionRectangle FromEdges(double left, double top, double right, double bottom) {
  return {left, top, right - left, bottom - top};
}

/// The 16.16 texture range as whole numbers: the screen rectangle of a flat mirror's picture.
ProjectionRectangle RectangleOfRange(const MaterialRecord& material) {
  const std::array<int32_t, 4>& r = material.textureRange;
  return FromEdges(r[0], r[1], r[2], r[3]);
}

/// Where a flat mirror shows its picture on screen: coordinates 0 and 1 fall on the centres of
/// the rectangle's first and last pixels, which is where the samplers take the picture's first
/// and last texels to lie. Each pixel then shows the texel rendered for it, also when the
/// samplers average over the pixel's footprint.
ProjectionRectangle MirrorOnScreen(const MaterialRecord& material) {
  ProjectionRectangle rectangle = RectangleOfRange(material);
  rectangle.originX += 0.5;
  rectangle.originY += 0.5;
  return rectangle;
}

/// Writes one model's projected coordinates. The writes go to a copy of the model's coordinates,
/// which `Commit` stores only when it differs: a file may give two corners one coordinate record,
/// which then changes hands within every projection and must not make each one an edit.
class CornerWriter {
 public:
  CornerWriter(ModelId model, const ObjectScreenProjection& projection)
      : model_(model), projection_(projection), mesh_(ModelMesh(model)) {}

  Faces Polygons() const { return Faces(mesh_); }

  /// Writes the coordinates of layer `layer` at every corner of `face`, each made from the
  /// screen position by `map`.
  template <typename Map>
  void WriteFace(const Face& face, size_t layer, const MaterialRecord& material, Map map) {
    for (const CornerRecord& corner : face.corners) {
      const size_t at = size_t{corner.firstTextureCoord} + layer;
      if (at >= mesh_.textureCoords.size() || corner.vertex >= mesh_.vertices.size()) continue;
      // Materials with a texture transform are left to the renderer's hooks, which do nothing.
      TextureCoordRecord value{};
      if (!material.flags.Has(MaterialFlag::TextureTransform)) {
        const Vec2d uv = map(projection_.ToScreen(mesh_.vertices[corner.vertex]));
        const auto snap = [](double t) { return std::abs(t) < kZeroCoordinate ? 0.0 : t; };
        value = TextureCoordRecord::FromVec3(MakeVec3(snap(uv.x), snap(uv.y), 0));
      }
      if (!CopyCoords()) return;
      coords_[at] = value;
    }
  }

  /// Stores the coordinates written; only a change is an edit, which gives the model a new
  /// geometry version.
  void Commit() {
    if (coords_.empty() || std::ranges::equal(coords_, mesh_.textureCoords)) return;
    std::ranges::copy(coords_, EditModelTextureCoords(model_).begin());
  }

 private:
  /// Takes the copy at the first write; without the memory for it, the coordinates stay as they
  /// are.
  bool CopyCoords() {
    if (!coords_.empty()) return true;
    try {
      coords_.assign(mesh_.textureCoords.begin(), mesh_.textureCoords.end());
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  ModelId model_;
  const ObjectScreenProjection& projection_;
  MeshView mesh_;
  std::vector<TextureCoordRecord> coords_;
};

/// The rectangle of a screen-projected material; a picture fitted to the view also gives the
/// material the texture range of what the viewport shows of it.
std::optional<ProjectionRectangle> RectangleOf(ScanlineFrame& frame, MaterialRecord& material,
                                               int slot) {
  if (material.mappingKind == MappingKind::FlatMirror &&
      material.textureKind != TextureKind::ScreenProjected) {
    return MirrorOnScreen(material);
  }
  const LineRect& v = frame.view.viewport;
  const Viewport viewport{v.left, v.firstLine, v.right, v.lastLine};
  const FittedPicture fit = FitPictureToViewport(material.picture, viewport);
  if (fit.picture.Width() == 0 || fit.picture.Height() == 0) return std::nullopt;
  material.textureRange = ComputeScreenTextureRanges(fit.picture, {}, viewport).range;
  (void)WriteSlotMaterial(slot, material);
  return FromEdges(fit.picture.left, fit.picture.top, fit.picture.right, fit.picture.bottom);
}

/// Slot mode: every screen-projected material of the model's slots, on the polygons that use it.
void ProjectModelSlots(ScanlineFrame& frame, const ObjectRecord& object, const ModelRecord& model,
                       CornerWriter& writer, ProjectionPass pass) {
  for (int position = 0; position < model.materialSlotCount; ++position) {
    const int slot = model.firstMaterialSlot + position;
    std::optional<MaterialRecord> material = ReadSlotMaterial(slot);
    if (!material || !IsScreenProjected(*material, pass)) continue;
    const std::optional<ProjectionRectangle> rectangle = RectangleOf(frame, *material, slot);
    if (!rectangle) continue;
    const MaterialId id = GetSlotMaterialIndex(slot);
    for (const Face face : writer.Polygons()) {
      size_t layer = static_cast<size_t>(position);
      if (object.flags.Has(ObjectFlag::PolygonMaterials)) {
        const std::optional<uint16_t> found = FindMaterialInSlots(
            id, model.firstMaterialSlot + face.polygon.firstSlot, face.polygon.slotCount);
        if (!found) continue;
        layer = *found;
      }
      writer.WriteFace(face, layer, *material,
                       [&](Vec2d screen) { return rectangle->Coordinates(screen); });
    }
  }
}

/// Layer mode: the mirror layers of polygons that carry slot runs of their own.
void ProjectPolygonLayers(const ModelRecord& model, CornerWriter& writer, ProjectionPass pass) {
  for (const Face face : writer.Polygons()) {
    const PolygonRecord& polygon = face.polygon;
    if (!polygon.flags.Has(PolygonFlag::RenderedMapped) || polygon.slotCount == 0) continue;
    // With slots that cover the whole model, a run from the first slot is the model's own.
    if (polygon.firstSlot == 0 && model.modelSlotCount != 0) continue;
    for (int position = 0; position < polygon.slotCount; ++position) {
      const int slot = model.firstMaterialSlot + polygon.firstSlot + position;
      const std::optional<MaterialRecord> material = ReadSlotMaterial(slot);
      if (!material || !IsScreenProjected(*material, pass) ||
          material->flags.Has(MaterialFlag::ModelWide)) {
        continue;
      }
      const ProjectionRectangle rectangle = material->mappingKind == MappingKind::FlatMirror
                                                ? MirrorOnScreen(*material)
                                                : RectangleOfRange(*material);
      writer.WriteFace(face, static_cast<size_t>(position), *material,
                       [&](Vec2d screen) { return rectangle.Coordinates(screen); });
    }
  }
}

/// Coordinates in the flat mirror's picture: the view's rectangle taken into the texture window
/// that the material's range gives on the view.
auto MirrorPictureMap(const ScanlineFrame& frame, const MaterialRecord& material) {
  const LineRect& view = frame.view.viewport;
  const std::array<uint16_t, 4> crop{};
  const TextureWindow window =
      ComputeTextureWindow(material.textureRange, crop, view.Width(), view.Height(), false);
  const ProjectionRectangle rectangle = RectangleOfRange(material);
  const double width = view.right - view.left, height = view.lastLine - view.firstLine;
  return [=](Vec2d screen) {
    const Vec2d uv = rectangle.Coordinates(screen);
    // A reversed window one pixel wider than empty has no span to measure in.
    const auto across = [](double t, int32_t first, int32_t last) {
      const int32_t span = last - first + 1;
      return span == 0 ? 0.0 : (t - first) / span;
    };
    return Vec2d{across(width * uv.x, window.x0, window.x1),
                 across(height * uv.y, window.y0, window.y1)};
  };
}

}  // namespace

Vec2d ObjectScreenProjection::ToScreen(Vec3 point) const {
  const Vec3 p = objectClip.TransformPoint(point);
  double x = p.x * screen.scaleX, y = p.y * screen.scaleY;
  if (perspective) {
    double divisor = p.z;
    if (std::abs(divisor) <= 0.0001) divisor = divisor < 0 ? -0.0001 : 0.0001;
    x /= divisor;
    y /= divisor;
  }
  const double unit = 1 << screen.subpixelShift;
  return {(x + screen.centreX) / unit, (y + screen.centreY) / unit};
}

Vec2d ProjectionRectangle::Coordinates(Vec2d screen) const {
  return {width == 0 ? 0 : (screen.x - originX) / width,
          height == 0 ? 0 : (screen.y - originY) / height};
}

void ProjectObjectTextures(ScanlineFrame& frame, ObjectId object,
                           const ObjectScreenProjection& projection) {
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return;
  const ProjectionPass pass = PassOf(frame);
  const Flags<MaterialFeature> features = record->materialFeatures;
  const bool slotMode =
      pass == ProjectionPass::OutputSizedPicture
          ? features.Has(MaterialFeature::ScreenProjected)
          : features.HasAny(MaterialFeature::FlatMirror, MaterialFeature::ScreenProjected);
  const bool layerMode = pass == ProjectionPass::Frame && record->flags.Has(ObjectFlag::UsesMirror);
  if (!slotMode && !layerMode) return;
  const std::optional<ModelRecord> model = ReadModel(record->Model());
  if (!model) return;
  CornerWriter writer(record->Model(), projection);
  if (slotMode) ProjectModelSlots(frame, *record, *model, writer, pass);
  if (layerMode) ProjectPolygonLayers(*model, writer, pass);
  writer.Commit();
}

void ProjectObjectTexturesInWindow(ScanlineFrame& frame, ObjectId object,
                                   const ObjectScreenProjection& projection) {
  if (PassOf(frame) != ProjectionPass::OutputSizedPicture) return;
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return;
  const bool slotMode = record->materialFeatures.Has(MaterialFeature::FlatMirror);
  const bool layerMode = record->flags.Has(ObjectFlag::UsesMirror);
  if (!slotMode && !layerMode) return;
  const std::optional<ModelRecord> model = ReadModel(record->Model());
  if (!model) return;
  CornerWriter writer(record->Model(), projection);
  const auto project = [&](int slot, size_t layer, const Face& face) {
    const std::optional<MaterialRecord> material = ReadSlotMaterial(slot);
    if (!material || material->mappingKind != MappingKind::FlatMirror) return;
    writer.WriteFace(face, layer, *material, MirrorPictureMap(frame, *material));
  };
  for (const Face face : writer.Polygons()) {
    if (slotMode) {
      for (int position = 0; position < model->materialSlotCount; ++position) {
        project(model->firstMaterialSlot + position, static_cast<size_t>(position), face);
      }
    }
    if (layerMode && face.polygon.flags.Has(PolygonFlag::RenderedMapped)) {
      for (int position = 0; position < face.polygon.slotCount; ++position) {
        project(model->firstMaterialSlot + face.polygon.firstSlot + position,
                static_cast<size_t>(position), face);
      }
    }
  }
  writer.Commit();
}

}  // namespace loomcast
