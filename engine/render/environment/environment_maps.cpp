#include "engine/render/environment/environment_maps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/filter/scale_filter.h"
#include "engine/image/image_handle.h"
#include "engine/render/environment/hidden_objects.h"
#include "engine/render/environment/mirror_view.h"
#include "engine/render/environment/picture_lines.h"
#include "engine/render/environment/reflection_coordinates.h"
#include "engine/render/environment/region_marks.h"
#include "engine/render/frame_control.h"
#include "engine/render/pipeline/object_renderer.h"
#include "engine/render/pipeline/projection.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/normals/mesh_normals.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/nested_frame.h"
#include "engine/shading/render_passes.h"
#include "engine/shading/texture/picture_window.h"

namespace loomcast {
namespace {

/// Polygons whose corner longitudes jump by more than this more than once cross the seam.
constexpr double kSeamJump = std::numbers::pi;
/// A crossing polygon's small longitudes (below half a turn, 16.16) go round once more.
constexpr int32_t kSmallLongitude = 0x8000;
constexpr int32_t kFullTurn = 0x10000;
constexpr uint32_t kWrappedMark = 0x80000000u;

/// The layer of `polygon` that holds the material: among the model's own slots when it covers
/// whole models, else in the polygon's run.
std::optional<size_t> LayerOf(MaterialId material, bool modelWide, const PolygonRecord& polygon,
                              const MeshView& mesh, const ModelRecord& model) {
  const size_t first = modelWide ? 0 : polygon.firstSlot;
  const size_t count = modelWide ? model.modelSlotCount : polygon.slotCount;
  for (size_t layer = 0; layer < count && first + layer < mesh.slots.size(); ++layer) {
    if (mesh.slots[first + layer] == material) return layer;
  }
  return std::nullopt;
}

bool Carries(ObjectId object, MaterialId material) {
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record || !record->IsInUse(ObjectType::Mesh) || !record->IsVisible()) return false;
  const std::optional<MaterialRecord> m = ReadMaterialRecord(material);
  const std::optional<ModelRecord> model = ReadModel(record->Model());
  if (!m || !model) return false;
  const MeshView mesh = ModelMesh(record->Model());
  const bool modelWide = m->flags.Has(MaterialFlag::ModelWide);
  return std::ranges::any_of(mesh.polygons, [&](const PolygonRecord& polygon) {
    return LayerOf(material, modelWide, polygon, mesh, *model).has_value();
  });
}

/// The visible meshes of the owner's subtree that carry the material.
std::vector<ObjectId> Carriers(const MaterialRecord& material, MaterialId id) {
  std::vector<ObjectId> carriers;
  for (const ObjectId object : Subtree(material.owner)) {
    if (Carries(object, id)) carriers.push_back(object);
  }
  return carriers;
}

/// How the carriers of a reflector lie in the current camera's view: whether one of them shows,
/// its box meeting the view's pyramid (or box, without perspective) or reaching behind the eye;
/// and whether one lies wholly behind the eye.
struct CarrierSight {
  bool seen = false;
  bool whollyBehind = false;
};

CarrierSight SightOfCarriers(const std::vector<ObjectId>& carriers) {
  // The passes for a host's output picture judge what is seen at that picture's size.
  const OutputSizedView outputSized;
  const View view = ViewOfCurrentCamera(false);
  CarrierSight sight;
  for (const ObjectId object : carriers) {
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    const std::optional<ModelRecord> model = record ? ReadModel(record->Model()) : std::nullopt;
    if (!model) continue;
    const Matrix4 toClip = MakeRenderMatrices(view.worldToView * GetWorldMatrix(object),
                                              ViewWindow(view), view.projectionDistance)
                               .objectClip;
    Vec2d low{1e30, 1e30}, high{-1e30, -1e30};
    bool behind = false;
    for (int i = 0; i < 8; ++i) {
      const Vec3d c = toClip
                          .TransformPoint(Vec3{(i & 1) ? model->minimum.x : model->maximum.x,
                                               (i & 2) ? model->minimum.y : model->maximum.y,
                                               (i & 4) ? model->minimum.z : model->maximum.z})
                          .As<double>();
      if (view.perspective && c.z <= 0) {
        behind = true;
        continue;
      }
      const Vec2d p = view.perspective ? Vec2d{c.x / c.z, c.y / c.z} : Vec2d{c.x, c.y};
      low = {std::min(low.x, p.x), std::min(low.y, p.y)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    const bool anyInFront = low.x <= high.x;
    sight.whollyBehind = sight.whollyBehind || !anyInFront;
    if (anyInFront && (behind || (high.x >= -1 && low.x <= 1 && high.y >= -1 && low.y <= 1))) {
      sight.seen = true;
      break;
    }
  }
  return sight;
}

}  // namespace

bool IsReflectorVisible(MaterialId id, const std::vector<ObjectId>& carriers,
                        PreparationPass pass) {
  const CarrierSight sight = SightOfCarriers(carriers);
  // Only a reflector that no carrier shows gives up its rectangle, whatever order they come in.
  if (!sight.seen && sight.whollyBehind && pass == PreparationPass::Coordinates) {
    std::optional<MaterialRecord> material = ReadMaterialRecord(id);
    if (material && material->mappingKind == MappingKind::RenderedEnvironment) {
      material->textureWindow[0] = -1;
      (void)WriteMaterialRecord(id, *material);
    }
  }
  return sight.seen;
}

void ClearReflectionFlips() {
  RenderSettings().flags.Clear(
      {SceneRenderFlag::ReflectionFlippedX, SceneRenderFlag::ReflectionFlippedY});
}

namespace {

/// The model's box centre and half its diagonal, in view space.
std::pair<Vec3d, double> CentreAndRadius(const ModelRecord& model, const Matrix4& objectView) {
  const Vec3d low = objectView.TransformPoint(model.minimum).As<double>();
  const Vec3d high = objectView.TransformPoint(model.maximum).As<double>();
  const Vec3d middle =
      objectView.TransformPoint((model.minimum + model.maximum) * 0.5).As<double>();
  return {middle, 0.5 * std::sqrt(Dot(high - low, high - low))};
}

/// The coordinates of a large flat face, made at the four corners of its box in camera space and
/// laid over it bilinearly: four evaluations in place of one at every corner.
class PlaneMapping {
 public:
  /// A face of more than four corners with its contours, flat, not seen edge-on, and whose box
  /// has some size, is mapped so; `flat` says whether the face, or every contour that follows
  /// it, has the flat bit.
  static std::optional<PlaneMapping> Of(std::span<const Vec3d> corners, size_t cornersWithContours,
                                        bool flat, Vec3d faceNormal,
                                        const ReflectionSetting& setting) {
    constexpr double kSmall = 0.00005;
    if (corners.empty() || cornersWithContours <= 4 || !flat || std::abs(faceNormal.z) < kSmall) {
      return std::nullopt;
    }
    PlaneMapping m;
    for (const Vec3d& c : corners) {
      m.low_ = {std::min(m.low_.x, c.x), std::min(m.low_.y, c.y)};
      m.high_ = {std::max(m.high_.x, c.x), std::max(m.high_.y, c.y)};
    }
    if (m.high_.x - m.low_.x < kSmall || m.high_.y - m.low_.y < kSmall) return std::nullopt;
    // The box's corners on the face's plane, through its last corner.
    const Vec3d last = corners.back();
    const auto onPlane = [&](double x, double y) {
      return Vec3d{
          x, y,
          last.z - (faceNormal.x * (x - last.x) + faceNormal.y * (y - last.y)) / faceNormal.z};
    };
    const std::array<Vec3d, 4> box{onPlane(m.low_.x, m.low_.y), onPlane(m.high_.x, m.low_.y),
                                   onPlane(m.high_.x, m.high_.y), onPlane(m.low_.x, m.high_.y)};
    int jumps = 0;
    for (size_t k = 0; k < 4; ++k) {
      const ReflectionCoordinate r =
          ComputeReflectionCoordinate(box[k], faceNormal, faceNormal, setting, true);
      m.longitude_[k] = r.longitude;
      m.latitude_[k] = r.v;
    }
    for (size_t k = 0; k < 4; ++k) {
      if (std::abs(m.longitude_[k] - m.longitude_[(k + 3) % 4]) > kSeamJump) ++jumps;
    }
    if (jumps > 1) {
      for (double& longitude : m.longitude_) longitude += longitude < 0 ? 2 * kSeamJump : 0;
    }
    return m;
  }

  /// The coordinate at a point of the face: along the box's left and right edges, then across.
  ReflectionCoordinate At(Vec3d point) const {
    const double s = (point.x - low_.x) / (high_.x - low_.x);
    const double t = (point.y - low_.y) / (high_.y - low_.y);
    const auto lerp = [](double a, double b, double f) { return a + (b - a) * f; };
    const auto truncated = [](double value) { return std::trunc(value); };
    const double vLeft = truncated(lerp(latitude_[0], latitude_[3], t));
    const double vRight = truncated(lerp(latitude_[1], latitude_[2], t));
    double longitude =
        lerp(lerp(longitude_[0], longitude_[3], t), lerp(longitude_[1], longitude_[2], t), s);
    if (longitude < 0) longitude += 2 * kSeamJump;
    ReflectionCoordinate r;
    r.v = Truncate<int32_t>(lerp(vLeft, vRight, s));
    r.u = Truncate<int32_t>(longitude * (65536 / (2 * kSeamJump)));
    r.longitude = longitude;
    return r;
  }

 private:
  Vec2d low_{1e300, 1e300};
  Vec2d high_{-1e300, -1e300};
  std::array<double, 4> longitude_{};
  std::array<double, 4> latitude_{};  ///< v, in units of the coordinates.
};

/// The corners of a face and its further contours of three corners or more, and whether the flat
/// bit holds: of the face when no contour follows it, else of every such contour.
std::pair<size_t, bool> FaceWithContours(std::span<const PolygonRecord> polygons, size_t face) {
  size_t corners = polygons[face].cornerCount;
  bool anyContour = false, contoursFlat = true;
  for (size_t p = face + 1;
       p < polygons.size() && polygons[p].flags.Has(PolygonFlag::FurtherContour); ++p) {
    if (polygons[p].cornerCount < 3) continue;
    corners += polygons[p].cornerCount;
    anyContour = true;
    contoursFlat = contoursFlat && polygons[p].flags.Has(PolygonFlag::Flat);
  }
  return {corners, anyContour ? contoursFlat : polygons[face].flags.Has(PolygonFlag::Flat)};
}

/// Raises the small longitudes of a polygon that crosses the seam.
void WrapAcrossSeam(std::span<TextureCoordRecord> coords, std::span<const size_t> written,
                    std::span<const double> longitudes) {
  int jumps = 0;
  for (size_t i = 0; i < longitudes.size(); ++i) {
    const double before = longitudes[i == 0 ? longitudes.size() - 1 : i - 1];
    if (std::abs(longitudes[i] - before) > kSeamJump) ++jumps;
  }
  if (jumps <= 1) return;
  for (const size_t index : written) {
    int32_t& u = coords[index].u;
    if (u < kSmallLongitude)
      u = static_cast<int32_t>(static_cast<uint32_t>(u + kFullTurn) | kWrappedMark);
  }
}

/// The picture of the environment sphere paired with a rendered reflection: it lies behind what
/// the reflection renders. Null without a pair, or when the pair has no picture.
ImageBase* PictureBehind(const MaterialRecord& material) {
  const std::optional<MaterialRecord> partner =
      material.partner ? ReadMaterialRecord(material.partner) : std::nullopt;
  return partner ? ResolveImageHandle(partner->picture) : nullptr;
}

/// `picture` stretched over the whole of `size`, by area averaging. False when memory was short
/// or an abort was requested.
[[nodiscard]] bool StretchInto(ImageBase& picture, PixelSize size, Bitmap& into) {
  if (into.ReallocateBitmap(size, PixelCode::Argb32, 1.0, FitMode::Stretch) != ImageStatus::Done) {
    return false;
  }
  ScaleFilter stretch;
  stretch.SetupScaleFilter({picture.GetSize(), picture.GetPixelAspect()}, {size}, std::nullopt,
                           std::nullopt, FitMode::Stretch);
  stretch.AddFilterInput(&picture);
  stretch.AddFilterOutput(&into);
  return stretch.Run() == ImageStatus::Done;
}

/// Objects shaded per pixel, which find their reflections per pixel.
bool IsLitPerPixel(ObjectId object) {
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  return record && (record->shadingMode == ShadingMode::PerPixel ||
                    record->shadingMode == ShadingMode::AngleTable);
}

bool IsReflective(const MaterialRecord& material) {
  return material.flags.Has(MaterialFlag::InUse) && material.mappingKind != MappingKind::None;
}

bool IsRenderedReflection(const MaterialRecord& material) {
  return material.flags.Has(MaterialFlag::InUse) &&
         (material.mappingKind == MappingKind::FlatMirror ||
          material.mappingKind == MappingKind::RenderedEnvironment);
}

/// Whether two materials lie over their owner alike: on the same object, each over whole models,
/// and applied alike to groups and to several objects.
bool CoverAlike(const MaterialRecord& a, const MaterialRecord& b) {
  const auto same = [&](MaterialFlag flag) { return a.flags.Has(flag) == b.flags.Has(flag); };
  return a.owner == b.owner && a.flags.Has(MaterialFlag::ModelWide) &&
         b.flags.Has(MaterialFlag::ModelWide) && same(MaterialFlag::OwnedByGroup) &&
         same(MaterialFlag::SharedByObjects);
}

/// The index of the first material that `accept` takes.
template <typename Accept>
std::optional<size_t> FindMaterial(std::span<const MaterialRecord> materials, Accept&& accept) {
  const auto found = std::ranges::find_if(materials, accept);
  if (found == materials.end()) return std::nullopt;
  return static_cast<size_t>(found - materials.begin());
}

/// The layers of a polygon: its run of the model's slots.
std::span<const MaterialSlot> PolygonLayers(const MeshView& mesh, const PolygonRecord& polygon) {
  if (polygon.firstSlot >= mesh.slots.size()) return {};
  return mesh.slots.subspan(
      polygon.firstSlot,
      std::min<size_t>(polygon.slotCount, mesh.slots.size() - polygon.firstSlot));
}

/// Whether a polygon of the owner's model carries the sphere among its layers together with a
/// rendered reflection.
bool LayersWithRendered(const ObjectRecord& owner, MaterialId sphere) {
  const MeshView mesh = ModelMesh(owner.Model());
  return std::ranges::any_of(mesh.polygons, [&](const PolygonRecord& polygon) {
    return polygon.flags.HasAll(PolygonFlag::SphereMapped, PolygonFlag::RenderedMapped) &&
           std::ranges::find(PolygonLayers(mesh, polygon), sphere) !=
               PolygonLayers(mesh, polygon).end();
  });
}

/// The environment sphere among the layers of the first polygon of the owner's model that carries
/// `rendered`.
std::optional<size_t> SphereOnFirstPolygon(const ObjectRecord& owner, MaterialId rendered) {
  const MeshView mesh = ModelMesh(owner.Model());
  for (const PolygonRecord& polygon : mesh.polygons) {
    const std::span<const MaterialSlot> layers = PolygonLayers(mesh, polygon);
    if (std::ranges::find(layers, rendered) == layers.end()) continue;
    for (const MaterialSlot layer : layers) {
      const std::optional<MaterialRecord> record = ReadMaterialRecord(layer);
      if (record && record->flags.Has(MaterialFlag::InUse) &&
          record->mappingKind == MappingKind::EnvironmentSphere) {
        return layer.Index();
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<const Bitmap*> StretchPictureBehind(const MaterialRecord& material, PixelSize size,
                                                  Bitmap& into) {
  ImageBase* behind = PictureBehind(material);
  if (!behind) return nullptr;
  if (!StretchInto(*behind, size, into)) return std::nullopt;
  return &into;
}

bool RedoesEveryReflection(const ReflectiveMaterialCounts& counts) {
  return counts.MaySeeEachOther() || RenderSettings().environmentPasses.recompute;
}

void WireframeAfterPreparation(const ReflectiveMaterialCounts& counts, bool prepared) {
  const EnvironmentPassOptions& options = RenderSettings().environmentPasses;
  if (options.wireframeAfter && counts.rendered != 0 && (options.recompute || !prepared)) {
    SetRenderType(RenderType::Wireframe);
  }
}

bool TakesPartInReflections(const MaterialRecord& material) {
  if (!material.flags.Has(MaterialFlag::InUse) || material.mappingKind == MappingKind::None) {
    return false;
  }
  const std::optional<ObjectRecord> owner = ReadSceneObject(material.owner);
  if (!owner || !owner->IsInUse()) return false;
  // A region redraw brings up to date only the reflectors in the region, panoramas included.
  if (GetViewRendererFlags().regionRender && !owner->flags.Has(ObjectFlag::InRegion)) return false;
  if (material.mappingKind == MappingKind::EnvironmentSphere) return !material.partner;
  return RenderSettings().flags.Has(SceneRenderFlag::SceneReflections);
}

ReflectiveMaterialCounts PairAndCountReflectiveMaterials() {
  const std::span<MaterialRecord> materials = Materials();
  // Every reflective material starts alone, stamped with its own index.
  for (size_t i = 0; i < materials.size(); ++i) {
    MaterialRecord& material = materials[i];
    if (!IsReflective(material)) continue;
    material.ownIndex = static_cast<uint16_t>(i);
    material.partner = {};
  }
  const bool sceneReflections = RenderSettings().flags.Has(SceneRenderFlag::SceneReflections);
  const bool regionRender = GetViewRendererFlags().regionRender;
  ReflectiveMaterialCounts counts;
  for (size_t i = 0; i < materials.size(); ++i) {
    MaterialRecord& material = materials[i];
    if (!IsReflective(material)) continue;
    const std::optional<ObjectRecord> owner = ReadSceneObject(material.owner);
    if (!owner || !owner->IsInUse()) continue;
    if (regionRender && !owner->flags.Has(ObjectFlag::InRegion)) continue;
    if (material.mappingKind == MappingKind::EnvironmentSphere) {
      // A sphere that lies behind a rendered reflection is prepared with it.
      const bool paired =
          material.flags.Has(MaterialFlag::ModelWide)
              ? sceneReflections && FindMaterial(materials,
                                                 [&](const auto& other) {
                                                   return IsRenderedReflection(other) &&
                                                          CoverAlike(material, other);
                                                 })
              : LayersWithRendered(*owner, MaterialId(static_cast<uint16_t>(i)));
      if (!paired) ++counts.spheres;
      continue;
    }
    if (!sceneReflections) continue;
    ++counts.rendered;
    const MaterialId self(static_cast<uint16_t>(i));
    std::optional<size_t> sphere;
    if (material.flags.Has(MaterialFlag::ModelWide)) {
      sphere = FindMaterial(materials, [&](const MaterialRecord& other) {
        return other.mappingKind == MappingKind::EnvironmentSphere &&
               other.flags.Has(MaterialFlag::InUse) && CoverAlike(material, other);
      });
    } else if (owner->flags.Has(ObjectFlag::UsesSphereMap)) {
      sphere = SphereOnFirstPolygon(*owner, self);
    }
    if (!sphere || *sphere == i) continue;
    MaterialRecord& partner = materials[*sphere];
    partner.partner = self;
    // A sphere of the reflection's own picture has nothing to lie behind it.
    if (partner.picture != material.picture) {
      material.partner = MaterialId(static_cast<uint16_t>(*sphere));
    }
  }
  return counts;
}

namespace {

/// The share of the viewport that a panorama of `amount` (14 fraction bits) takes.
LineRect PanoramaShare(const LineRect& viewport, uint16_t amount) {
  const Viewport share = ViewportSubRectangleByAspect(
      {viewport.left, viewport.firstLine, viewport.right, viewport.lastLine},
      ViewShareShape::Panorama, amount, /*fullWindow=*/false);
  return {share.x0, share.y0, share.x1, share.y1};
}

}  // namespace

LineRect PanoramaRectangleOf(const MaterialRecord& material, const LineRect& viewport) {
  const std::array<float, 8>& window = material.textureWindow;
  if (window[0] >= 0) {
    // View pixels fit 16 bits; what lies beyond saturates and fails as a picture size.
    const LineRect own{Truncate<int16_t>(window[0]), Truncate<int16_t>(window[1]),
                       Truncate<int16_t>(window[2]), Truncate<int16_t>(window[3])};
    if (own.right > own.left && own.lastLine > own.firstLine) return own;
  }
  return PanoramaShare(viewport, material.amount);
}

namespace {

/// The viewport's rectangle for a rendered reflection's picture: a panorama's share of it, or the
/// whole of it for a mirror.
LineRect ViewportPartFor(const MaterialRecord& material, const LineRect& viewport) {
  return material.mappingKind == MappingKind::RenderedEnvironment
             ? PanoramaShare(viewport, material.amount)
             : viewport;
}

/// The pixel of a 16-bit fraction (0..0xFFFF) of a picture side `length` pixels long, rounded.
int32_t PixelOfFraction(int32_t fraction, int32_t length) {
  const int64_t f = fraction & 0xFFFF;
  return static_cast<int32_t>(((length - 1) * f + 0x7FFF) / 0xFFFF);
}

/// The part of the sphere's picture (`size` large) that its tile window names, in either order.
/// Top-down rows, exclusive right and bottom.
PixelRect TiledPartBehind(const MaterialRecord& sphere, PixelSize size) {
  const std::array<int32_t, 4>& w = sphere.tileWindow;
  const int32_t x0 = PixelOfFraction(w[0], size.width), x1 = PixelOfFraction(w[2], size.width);
  const int32_t y0 = PixelOfFraction(w[1], size.height), y1 = PixelOfFraction(w[3], size.height);
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

/// Starts a rendered reflection's `picture` from the sphere's picture behind it: the part that
/// the sphere's tile window names, or with its texture transform the reflection's rectangle of the
/// viewport, whole, holding what of the picture behind lies inside it and clear black elsewhere.
/// False when the picture cannot be sized.
bool StartFromPictureBehind(Bitmap& picture, const MaterialRecord& material,
                            const MaterialRecord& sphere, const Bitmap& behind) {
  if (!sphere.flags.Has(MaterialFlag::TextureTransform)) {
    const PixelRect part = TiledPartBehind(sphere, behind.GetSize());
    if (!SizePictureForPass(picture, {part.Width(), part.Height()})) return false;
    picture.CopyFromBitmap(0, behind, part);
    return true;
  }
  const LineRect r = ViewportPartFor(material, ViewOfCurrentCamera(true).viewport);
  if (!SizePictureForPass(picture, {r.Width(), r.Height()})) return false;
  picture.Clear(Pixel{});
  const PixelRect inside = PixelRect{r.left, r.firstLine, r.right + 1, r.lastLine + 1}.Intersection(
      behind.GetSize().ToRect());
  if (!inside.IsEmpty()) picture.CopyFromBitmap(0, behind, inside);
  return true;
}

/// Whether a texture range runs backwards from `from` to `to`: its values are 31-bit signed.
bool RunsBackwards(int32_t from, int32_t to) {
  const auto signed31 = [](int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 1);
  };
  return signed31(to) < signed31(from);
}

}  // namespace

bool PrepareEnvironmentPictures(PreparationPass pass, bool forced, const MaterialRecord& material) {
  ClearReflectionFlips();
  Flags<SceneRenderFlag>& flags = RenderSettings().flags;
  const bool rendered = material.HasRenderedPicture();
  const std::optional<MaterialRecord> sphere =
      rendered && material.partner ? ReadMaterialRecord(material.partner) : std::nullopt;
  // The picture behind the reflection; one that names no picture is none.
  const ImageHandle behindHandle =
      rendered ? (sphere ? sphere->picture : EmptyImageHandle()) : material.picture;
  auto* behind = behindHandle ? dynamic_cast<Bitmap*>(ResolveImageHandle(behindHandle)) : nullptr;
  // A sphere takes its coordinates without a picture too; only one whose picture is gone is
  // skipped.
  if (!rendered) return !behindHandle || ResolveImageHandle(behindHandle) != nullptr;

  if (pass == PreparationPass::Panoramas) {
    if (behind) {
      const std::array<int32_t, 4>& range = sphere->textureRange;
      flags.Set(SceneRenderFlag::ReflectionFlippedX, RunsBackwards(range[0], range[2]));
      flags.Set(SceneRenderFlag::ReflectionFlippedY, RunsBackwards(range[1], range[3]));
    }
    return true;
  }
  auto* picture = dynamic_cast<Bitmap*>(ResolveImageHandle(material.picture));
  if (!picture) return false;
  if (!behind) {
    if (!forced) return true;
    const LineRect viewport = ViewOfCurrentCamera(true).viewport;
    const LineRect rect = material.mappingKind == MappingKind::RenderedEnvironment
                              ? PanoramaRectangleOf(material, viewport)
                              : viewport;
    if (!SizePictureForPass(*picture, {rect.Width(), rect.Height()})) return false;
    picture->Clear(Pixel{});
    return true;
  }
  // A picture of no pixels has nothing to start from.
  if (behind->GetSize().IsEmpty()) return false;
  return StartFromPictureBehind(*picture, material, *sphere, *behind);
}

bool ComputeReflectionTexCoords(MaterialId id, ObjectId object) {
  const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!material || !record) return true;
  const ModelId model = record->Model();
  const std::optional<ModelRecord> modelRecord = ReadModel(model);
  if (!modelRecord) return true;
  const MeshView mesh = ModelMesh(model);
  const Matrix4 viewMatrix = GetViewMatrix();
  const Matrix4 objectView = viewMatrix * GetWorldMatrix(object);

  // Normals in view space: of the faces, and smoothed at the vertices of a smooth object.
  std::vector<Vec3> positions;
  FaceNormalTable faceNormals;
  std::vector<VertexShadeRecord> vertexNormals;
  std::vector<TextureCoordRecord> coords;
  // Per polygon: its corners' points, and the coordinates written with their longitudes.
  std::vector<Vec3d> points;
  std::vector<size_t> written;
  std::vector<double> longitudes;
  try {
    coords.assign(mesh.textureCoords.begin(), mesh.textureCoords.end());
    size_t mostCorners = 0;
    for (const PolygonRecord& polygon : mesh.polygons) {
      mostCorners = std::max<size_t>(mostCorners, polygon.cornerCount);
    }
    points.reserve(mostCorners);
    written.reserve(mostCorners);
    longitudes.reserve(mostCorners);
    positions.reserve(mesh.vertices.size());
    for (const Vec3 v : mesh.vertices) positions.push_back(objectView.TransformPoint(v));
    const NormalSource source{.model = model,
                              .viewPositions = positions,
                              .flipFaces = record->flags.Has(ObjectFlag::FlipFaces)};
    faceNormals = BuildFaceNormals(source);
    if (record->shadingMode != ShadingMode::Flat) {
      vertexNormals = AccumulateVertexNormals(source, faceNormals, SparseVertices::Interpolate);
    }
  } catch (const std::bad_alloc&) {
    return true;  // nothing is written
  }

  ReflectionSetting setting = ReflectionSetting::ForView(viewMatrix);
  setting.perspective = GetViewState().perspective;
  std::tie(setting.centre, setting.radius) = CentreAndRadius(*modelRecord, objectView);
  setting.reach = RenderSettings().environmentReach;

  const bool modelWide = material->flags.Has(MaterialFlag::ModelWide);
  std::optional<PlaneMapping> plane;
  size_t firstCorner = 0;
  for (size_t p = 0; p < mesh.polygons.size(); ++p) {
    const PolygonRecord& polygon = mesh.polygons[p];
    const size_t start = firstCorner;
    firstCorner += polygon.cornerCount;
    if (start + polygon.cornerCount > mesh.corners.size()) break;
    const Vec3d faceNormal = p < faceNormals.size() ? faceNormals[p].As<double>() : Vec3d{};
    // A further contour is mapped as the face that it continues.
    if (!polygon.flags.Has(PolygonFlag::FurtherContour)) {
      points.clear();
      for (size_t c = start; c < start + polygon.cornerCount; ++c) {
        const uint16_t vertex = mesh.corners[c].vertex;
        if (vertex < positions.size()) points.push_back(positions[vertex].As<double>());
      }
      const auto [cornerCount, flat] = FaceWithContours(mesh.polygons, p);
      plane = PlaneMapping::Of(points, cornerCount, flat, faceNormal, setting);
    }
    const std::optional<size_t> layer = LayerOf(id, modelWide, polygon, mesh, *modelRecord);
    if (!layer) continue;
    if (PollAbortRequest()) return false;
    written.clear();
    longitudes.clear();
    for (size_t c = start; c < start + polygon.cornerCount; ++c) {
      const CornerRecord& corner = mesh.corners[c];
      if (corner.vertex >= positions.size()) continue;
      const Vec3d point = positions[corner.vertex].As<double>();
      const bool smooth =
          corner.vertex < vertexNormals.size() && !polygon.flags.Has(PolygonFlag::Flat);
      const Vec3d normal = smooth ? vertexNormals[corner.vertex].normal.As<double>() : faceNormal;
      const ReflectionCoordinate r =
          plane ? plane->At(point)
                : ComputeReflectionCoordinate(point, normal, faceNormal, setting, false);
      const size_t index = corner.firstTextureCoord + *layer;
      if (index >= coords.size()) continue;
      coords[index].u = r.u;
      coords[index].v = r.v;
      written.push_back(index);
      longitudes.push_back(r.longitude);
    }
    WrapAcrossSeam(coords, written, longitudes);
  }
  // Only a change is an edit of the model: whatever was built from it stays good otherwise.
  if (!std::ranges::equal(coords, mesh.textureCoords)) {
    std::ranges::copy(coords, EditModelTextureCoords(model).begin());
  }
  return true;
}

PictureRenderStatus RenderThroughDescriptor(const MaterialRecord& material, ImageHandle picture,
                                            PixelSize size, const View& view, bool aBuffer) {
  OutputDescriptor& descriptor = GetPictureOutputHost().environment;
  const ScopedValue width(descriptor.width, size.width);
  const ScopedValue height(descriptor.height, size.height);
  if (!NextOutputFile(descriptor, picture)) return PictureRenderStatus::NoResources;
  descriptor.format = PixelCode::Argb32;
  descriptor.background =
      PictureBehind(material) ? OutputBackground::Picture : OutputBackground::Plain;
  descriptor.fileType = ImageFileTypeCode::Tga;
  descriptor.fileFlags = 0;
  return RenderViewToPicture(descriptor, view, aBuffer, picture);
}

bool RenderEnvironmentPanorama(MaterialId id) {
  const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
  if (!material) return true;
  const std::optional<ObjectRecord> owner = ReadSceneObject(material->owner);
  if (!owner) return false;
  auto* picture = dynamic_cast<Bitmap*>(ResolveImageHandle(material->picture));
  const View real = ViewOfCurrentCamera(true);
  // A host's output picture takes its panoramas at the viewport's share.
  const bool throughDescriptor = PassesRenderThroughDescriptor();
  const LineRect rect = throughDescriptor ? PanoramaShare(real.viewport, material->amount)
                                          : PanoramaRectangleOf(*material, real.viewport);
  if (!picture || rect.Width() <= 0 || rect.Height() <= 0 ||
      !SizePictureForPass(*picture, {rect.Width(), rect.Height()})) {
    return true;  // nothing to render into: skipped
  }
  NestedFrameRenderer* nested = InstalledNestedFrameRenderer();
  if (!nested) return false;

  // From the owner's centre, turned as the reflection coordinates turn their directions.
  Vec3d centre = real.worldToView.TransformPoint(GetWorldMatrix(material->owner).GetTranslation())
                     .As<double>();
  if (const std::optional<ModelRecord> model = ReadModel(owner->Model())) {
    centre = CentreAndRadius(*model, real.worldToView * GetWorldMatrix(material->owner)).first;
  }
  const ReflectionSetting setting = ReflectionSetting::ForView(real.worldToView);
  View view = real;
  view.worldToView =
      EnvironmentTurn(setting) * Matrix4::Translation(-centre.As<float>()) * real.worldToView;
  view.viewport = {0, 0, rect.Width() - 1, rect.Height() - 1};
  view.renderRect = view.viewport;
  view.regionClip = false;
  view.clipWindow = {};
  view.panorama = true;
  view.mirrorPlane.reset();
  view.screen = FrameScreenMapping(view.viewport, view.lens, true);

  RenderPasses& passes = GetRenderPasses();
  const ScopedValue environmentPass(passes.environmentPass, true);
  const ScopedValue mode(passes.viewMode, ViewMode::PicturePass);
  const HiddenObjects hidden(Carriers(*material, id));
  // A panorama that did not come out whole (memory ran short in its frame) keeps what it got:
  // only an abort stops the preparation.
  if (throughDescriptor) {
    (void)RenderThroughDescriptor(*material, material->picture, {rect.Width(), rect.Height()}, view,
                                  true);
    return !EngineStopFlag::IsRaised();
  }
  // Paired with an environment sphere, the panorama lies over the sphere's picture, stretched
  // over the whole of it, so that both give the same directions the same pixels; alone, over
  // black.
  Bitmap background;
  const std::optional<const Bitmap*> behind =
      StretchPictureBehind(*material, picture->GetSize(), background);
  if (behind) {
    PictureLines lines(*picture, view.viewport, *behind);
    (void)nested->RenderNestedFrame(view, true, lines);
  }
  return !EngineStopFlag::IsRaised();
}

namespace {

/// One pass of the preparation over the environment spheres and rendered environments that take
/// part, in index order: each that some carrier shows gets its pictures ready, and then its
/// coordinates in the first pass or its panorama in the second. False when a pass must stop.
bool EnvironmentMapPass(PreparationPass pass, bool forced) {
  for (int i = 0; i < MaterialCount(); ++i) {
    const MaterialId id(static_cast<uint16_t>(i));
    const std::optional<MaterialRecord> read = ReadMaterialRecord(id);
    if (!read || read->mappingKind == MappingKind::FlatMirror || !TakesPartInReflections(*read)) {
      continue;
    }
    const std::vector<ObjectId> carriers = Carriers(*read, id);
    if (carriers.empty()) continue;
    const bool seen = IsReflectorVisible(id, carriers, pass);
    // The test may have taken the material's own rectangle.
    const std::optional<MaterialRecord> material = ReadMaterialRecord(id);
    if (!seen || !material || !PrepareEnvironmentPictures(pass, forced, *material)) continue;
    if (pass == PreparationPass::Panoramas) {
      if (material->mappingKind == MappingKind::RenderedEnvironment &&
          !RenderEnvironmentPanorama(id)) {
        return false;
      }
      continue;
    }
    // The camera does not move between the passes, so the coordinates are written once. Objects
    // lit per pixel find their reflections per pixel: they take coordinates only when every
    // reflection is redone, or when the options allow it.
    const bool litPerPixelToo =
        forced || RenderSettings().environmentPasses.coordinatesWhenLitPerPixel;
    for (const ObjectId object : carriers) {
      if (!litPerPixelToo && IsLitPerPixel(object)) continue;
      if (!ComputeReflectionTexCoords(id, object)) return false;
    }
  }
  return true;
}

}  // namespace

bool PrepareEnvironmentMaps() {
  const Flags<SceneRenderFlag> flags = RenderSettings().flags;
  if (!flags.Has(SceneRenderFlag::Materials) ||
      !flags.HasAny(SceneRenderFlag::SphereMaps, SceneRenderFlag::SceneReflections) ||
      !GetViewSettings().IsFullQuality()) {
    return true;
  }
  const ReflectiveMaterialCounts counts = PairAndCountReflectiveMaterials();
  if (counts.spheres == 0 && counts.rendered == 0) return true;
  const ScopeGuard clearFlips(ClearReflectionFlips);
  const bool forced = RedoesEveryReflection(counts);
  bool prepared = false;
  const ScopeGuard wireframeAfter(
      [&counts, &prepared] { WireframeAfterPreparation(counts, prepared); });
  if (!EnvironmentMapPass(PreparationPass::Coordinates, forced)) return false;
  const ScopedValue inProgress(GetRenderPasses().environmentMapsInProgress, true);
  prepared = EnvironmentMapPass(PreparationPass::Panoramas, forced);
  return prepared;
}

void RunEnvironmentPrepass() {
  // The host hears of the preparation whenever there are reflectors to prepare, and of its end.
  int count = 0;
  if (RenderSettings().flags.HasAll(SceneRenderFlag::Materials,
                                    SceneRenderFlag::SceneReflections) &&
      GetRenderPasses().viewMode == ViewMode::PlainFrame) {
    const ReflectiveMaterialCounts counts = PairAndCountReflectiveMaterials();
    count = counts.spheres + counts.rendered;
  }
  if (count > 0) ShowHostStatus(HostStatusCode::PreparingReflections);
  const ScopeGuard finished([count] {
    if (count == 0) return;
    ShowHostProgress(HostProgressCode::Finished);
    ShowHostStatus(HostStatusCode::Finished);
  });

  if (!GetViewSettings().IsFullQuality()) return;
  // The passes see the whole of the target, as the full pass will.
  const Viewport viewport = GetViewportRect();
  const ScopeGuard restore([&] { SetViewportRect(viewport); });
  const ViewRenderTarget& target = CurrentRenderTarget();
  if (target.width > 0 && target.height > 0) {
    SetViewportRect(Viewport::OfSize(target.width, target.height));
  }
  const RegionMarks marks;
  if (!PrepareEnvironmentMaps()) {
    SetRenderType(RenderType::Wireframe);
    // The output that the host had asked of the failed redraw is its settings' again.
    ResetOutputDescriptor();
    return;
  }
  // A mirror that cannot be rendered keeps the picture it had.
  (void)PrepareMirrorMaps();
}

}  // namespace loomcast
