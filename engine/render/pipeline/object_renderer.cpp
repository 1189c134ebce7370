#include "engine/render/pipeline/object_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/render/environment/panoramic_edges.h"
#include "engine/render/pipeline/face_corners.h"
#include "engine/render/pipeline/pixel_steps.h"
#include "engine/render/pipeline/ray_faces.h"
#include "engine/render/pipeline/view_normal_cache.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/normals/face_normal.h"
#include "engine/scene/normals/mesh_normals.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/render_passes.h"
#include "engine/shading/texture/projected_textures.h"
#include "engine/shading/texture/texture_edits.h"

namespace loomcast {

namespace {

/// Objects this transparent with a highlight this weak show nothing.
constexpr double kInvisibleHighlight = 0.01568;

/// Passes the clipper's edges to the rasteriser for the polygon being built.
class PolygonEdges final : public EdgeSink {
 public:
  PolygonEdges(ScanlineFrame& frame, ScanConverter& converter)
      : frame_(frame), converter_(converter) {}

  void SetPolygon(ScanPolygon* polygon) { polygon_ = polygon; }

  void AddEdge(const ScreenCorner& current, const ScreenCorner& previous) override {
    if (polygon_) converter_.CreateEdge(frame_, *polygon_, current, previous);
  }
  /// The edges of a whole outline on the screen, given as the rasteriser's edge ends, in the
  /// order of `ForEachOutlineEdge` from `ends[first]`.
  void AddOutline(std::span<const EdgeVertex> ends, size_t first) {
    if (polygon_) converter_.CreateOutlineEdges(frame_, *polygon_, ends, first);
  }
  bool OutOfMemory() const override { return frame_.OutOfMemory(); }

 private:
  ScanlineFrame& frame_;
  ScanConverter& converter_;
  ScanPolygon* polygon_ = nullptr;
};

FloatColour ToFloatColour(const SceneColour& colour) {
  constexpr float kScale = 0.00392156862745098f;
  return {colour.red * kScale, colour.green * kScale, colour.blue * kScale,
          colour.transparency * kScale};
}

/// White, with the source's transparency: a face whose layers give its colour is lit as white.
FloatColour WhiteOver(const SceneColour& colour) {
  return {1.0f, 1.0f, 1.0f, ToFloatColour(colour)[3]};
}

CornerColour ToCornerColour(const LitColour& colour) {
  return {colour[0], colour[1], colour[2], colour[3]};
}
CornerColour ToCornerHighlight(const LitHighlight& highlight) {
  return {highlight[0], highlight[1], highlight[2], 0};
}

/// The highlight added to the colour, each channel at most 255.
CornerColour WithHighlight(const LitColour& colour, const LitHighlight& highlight) {
  const auto sum = [&](size_t c) {
    return static_cast<uint16_t>(std::min(colour[c] + highlight[c], 255));
  };
  return {sum(0), sum(1), sum(2), colour[3]};
}

/// The lit corners of each vertex, kept for the next face at the vertex. A corner with its
/// vertex's own normal (not bent towards its face) is lit alike by every face that gives it the
/// same base colour, texture flags and second colour and shows the eye the same side of it: it
/// takes the colours kept from the last such face without being lit again.
class SharedCornerLights {
 public:
  struct Lit {
    CornerColour colour{};
    CornerColour highlight{};
    std::array<int32_t, 3> second{};
  };

  explicit SharedCornerLights(size_t vertices) : kept_(vertices) {}

  /// The base colour and texture flags of the polygon whose corners come next.
  void BeginPolygon(const FloatColour& base, uint32_t textureFlags) {
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const std::array<uint32_t, 5> key{bits(base[0]), bits(base[1]), bits(base[2]), bits(base[3]),
                                      textureFlags};
    if (generation_ == 0 || key != key_) {
      key_ = key;
      ++generation_;
    }
  }

  /// What the vertex's corner was last given on a polygon like the current one, on the same side.
  const Lit* Find(uint16_t vertex, bool backOfFace) const {
    if (vertex >= kept_.size()) return nullptr;
    const Kept& kept = kept_[vertex];
    return kept.generation == generation_ && kept.backOfFace == backOfFace ? &kept.lit : nullptr;
  }

  void Keep(uint16_t vertex, bool backOfFace, const Lit& lit) {
    if (vertex < kept_.size()) kept_[vertex] = {generation_, backOfFace, lit};
  }

 private:
  struct Kept {
    uint32_t generation = 0;  ///< None kept.
    bool backOfFace = false;
    Lit lit;
  };
  std::vector<Kept> kept_;
  std::array<uint32_t, 5> key_{};
  uint32_t generation_ = 0;
};

/// A unit normal packed for the rasteriser: 8191 x component + 0x1FFF.
uint16_t PackNormal(float component) {
  return static_cast<uint16_t>(Truncate<int32_t>(8191.0 * component) + 0x1FFF);
}

Vec3 WithoutTranslation(const Matrix4& matrix, Vec3 direction) {
  return matrix.TransformDirection(direction);
}

/// A vertex's clip code packed for `ReachOf`: the planes it is beyond, one bit per `ClipStage`,
/// and `kReachInside` when it lies inside every stage.
constexpr uint8_t kReachInside = 0x80;
static_assert(kClipStageCount < 8);
uint8_t ReachCode(const VertexClipCode& code) {
  return static_cast<uint8_t>(code.beyond | (code.insideEveryStage ? kReachInside : 0));
}

/// One polygon of a model that is to be drawn, with the index of its first corner.
struct PolygonRun {
  size_t index = 0;
  size_t firstCorner = 0;
  const PolygonRecord* record = nullptr;
  bool contour = false;  ///< A further contour (a hole) of the face before.
};

/// The model's polygons in order, face by face: each face (a polygon that is not a further
/// contour) with its contours, leaving out polygons of fewer than three corners and the contours
/// of a face that was dropped. It ends early when a stop is requested.
class FaceWalk {
 public:
  /// Passes over the faces that show `mirror`, while its own reflection renders.
  FaceWalk(const MeshView& mesh, MaterialId mirror) : mesh_(mesh), mirror_(mirror) {}

  std::optional<PolygonRun> Next() {
    while (index_ < mesh_.polygons.size()) {
      const PolygonRecord& polygon = mesh_.polygons[index_];
      const PolygonRun run{index_, nextCorner_, &polygon,
                           polygon.flags.Has(PolygonFlag::FurtherContour)};
      ++index_;
      nextCorner_ += polygon.cornerCount;
      if (polygon.cornerCount < 3 || run.firstCorner + polygon.cornerCount > mesh_.corners.size()) {
        continue;
      }
      if (EngineStopFlag::IsRaised()) return std::nullopt;
      if (run.contour && dropped_) continue;
      if (!run.contour) dropped_ = mirror_ && ShowsMirror(polygon);
      if (dropped_) continue;
      return run;
    }
    return std::nullopt;
  }

  /// The contours of the current face are passed over.
  void DropFace() { dropped_ = true; }

 private:
  bool ShowsMirror(const PolygonRecord& polygon) const {
    const size_t end = std::min<size_t>(polygon.firstSlot + polygon.slotCount, mesh_.slots.size());
    for (size_t slot = polygon.firstSlot; slot < end; ++slot) {
      if (mesh_.slots[slot] == mirror_) return true;
    }
    return false;
  }

  const MeshView& mesh_;
  MaterialId mirror_;
  size_t index_ = 0;
  size_t nextCorner_ = 0;
  bool dropped_ = true;  ///< Until the first face: a stray contour has no face.
};

/// Where a face's corners go: through the clipper, or in a panorama to the panoramic edges, which
/// take them in view space.
class FaceOutline {
 public:
  FaceOutline(const ClipSettings& clip, std::span<const ProjectedScreenPoint> points,
              EdgeSink& sink, const View& view)
      : clipper_(clip, points, sink) {
    if (view.panorama) {
      panoramic_.emplace(PanoramaScreen::Of(view.screen, view.projectionDistance), sink);
      panoramic_->SetAttributeSource(&clipper_);
    }
  }
  // The panoramic edges hold on to the clipper.
  FaceOutline(const FaceOutline&) = delete;
  FaceOutline& operator=(const FaceOutline&) = delete;

  void BeginPolygon() {
    if (panoramic_) return panoramic_->BeginPolygon();
    clipper_.BeginPolygon();
  }
  void AddCorner(const ClipCorner& corner, bool insideView) {
    if (panoramic_) return panoramic_->AddCorner(corner);
    clipper_.AddCorner(corner, insideView);
  }
  void ClosePolygon(bool insideView) {
    if (panoramic_) return panoramic_->ClosePolygon();
    clipper_.ClosePolygon(insideView);
  }
  void SetAttributeArena(FrameArena* arena) { clipper_.SetAttributeArena(arena); }
  void SetPixelStepSource(const PixelStepSource* source) { clipper_.SetPixelStepSource(source); }
  PolygonClipper& Clipper() { return clipper_; }

 private:
  PolygonClipper clipper_;
  std::optional<PanoramicEdges> panoramic_;
};

/// The surface steps of the face being clipped at the corners that clipping makes, from their
/// interpolated normals.
class ClippedPixelSteps final : public PixelStepSource {
 public:
  explicit ClippedPixelSteps(const PixelStepProjection& projection) : projection_(projection) {}

  PixelSteps At(Vec3 position, const CornerColour& packedNormal) const override {
    return SurfacePixelSteps(projection_, projection_.matrices.clipView.TransformPoint(position),
                             UnpackNormal(packedNormal));
  }

 private:
  PixelStepProjection projection_;
};

/// The mirror's plane in scaled clip space, which the diagonal scaling of `MakeRenderMatrices`
/// reaches from view space, turned so that the eye (the origin of both) is on its positive side:
/// the clipper keeps the negative side, where the reflected scene lies.
UserClipPlane MirrorClipPlane(const ViewPlane& plane, const View& view) {
  const double sign = plane.offset < 0 ? -1 : 1;
  const auto scaled = [sign](double value) { return static_cast<float>(sign * value); };
  return {.a = scaled(plane.normal.x * (view.windowXMax - view.windowXMin) / 2),
          .b = scaled(plane.normal.y * (view.windowYMax - view.windowYMin) / 2),
          .c = scaled(plane.normal.z * view.projectionDistance),
          .d = scaled(plane.offset)};
}

}  // namespace

std::optional<double> FindRayTracedMaterial(const ScanlineFrame& frame, const MeshView& mesh) {
  const MaterialRenderRecord* record = FindRayTracedRecord(frame, mesh);
  return record ? std::optional(record->scale) : std::nullopt;
}

ProjectionWindow ViewWindow(const View& view) {
  return {view.windowXMin, view.windowXMax, view.windowYMin, view.windowYMax};
}

namespace {

/// Whether the object's faces reflect their surroundings per pixel, along reflection vectors: a
/// rendered environment, or else an environment sphere not paired with a rendered reflection
/// (which then takes its place), that the scene's reflections and the object's materials ask for.
/// Panoramas see no reflections. Every material of a file has an owner, so ownership decides
/// nothing here.
bool ReflectsPerPixel(const ObjectRecord& object, const MeshView& mesh, bool panorama) {
  const Flags<SceneRenderFlag> scene = RenderSettings().flags;
  if (panorama || !scene.Has(SceneRenderFlag::Materials)) return false;
  const auto firstOfKind = [&](MappingKind kind) -> std::optional<MaterialRecord> {
    for (const MaterialSlot slot : mesh.slots) {
      std::optional<MaterialRecord> material = ReadMaterialRecord(slot);
      if (material && material->mappingKind == kind) return material;
    }
    return std::nullopt;
  };
  if (scene.Has(SceneRenderFlag::SceneReflections) &&
      (object.materialFeatures.Has(MaterialFeature::RenderedEnvironment) ||
       object.flags.Has(ObjectFlag::UsesEnvironmentMap)) &&
      firstOfKind(MappingKind::RenderedEnvironment)) {
    return true;
  }
  if (!scene.Has(SceneRenderFlag::SphereMaps) ||
      !(object.materialFeatures.Has(MaterialFeature::EnvironmentSphere) ||
        object.flags.Has(ObjectFlag::UsesSphereMap))) {
    return false;
  }
  const std::optional<MaterialRecord> sphere = firstOfKind(MappingKind::EnvironmentSphere);
  return sphere && !sphere->partner;
}

/// Whether back-face culling drops a face whose normal `facing` tells of. A mirror's reflected
/// view turns every face's winding, so a normal found from the winding in view space points
/// inward there and the decision turns with it; a normal carried through the view matrix keeps
/// its side. Only the decision turns: the lighting keeps the normal it was given.
bool DropsBackFace(const View& view, bool facing, bool normalFromWinding) {
  return facing != (normalFromWinding && view.mirrorPlane.has_value());
}

}  // namespace

struct ObjectRenderer::ObjectState {
  ObjectId object;
  ObjectRecord record;
  ModelId model;
  ModelRecord modelRecord;
  MeshView mesh;
  RenderMatrices matrices;
  bool insideView = false;
  bool fullPath = false;
  bool cullBackFaces = false;
  bool flipFaces = false;
  bool smoothByEdges = false;
  bool cornerNormalsValid = false;
  VertexLightingSettings lighting;
  Vec3 centre;
  double radius = 0;
  PointLightDirection* pointLights = nullptr;
  /// Smooth path: the faces reflect along per-pixel reflection vectors.
  bool reflectionVectors = false;
  FaceLayerSettings layerSettings;
};

ObjectRenderer::ObjectRenderer(ScanlineFrame& frame, ScanConverter& converter,
                               const PipelineSettings& settings)
    : frame_(frame), converter_(converter), settings_(settings) {
  const View& view = frame.view;
  const bool aBuffer = frame.switches.aBuffer;
  projection_ = {.perspective = view.perspective,
                 .regionRender = view.regionClip,
                 .roundToCentre = true,
                 .depthTests = settings.depthTests,
                 .window = view.clipWindow,
                 .screen = view.screen};
  clip_ = {
      .perspective = view.perspective,
      .fullQuality = aBuffer,
      .regionRender = view.regionClip,
      .nearTesting = settings.depthTests.Has(DepthTest::Near),
      .mirror = view.mirrorPlane.has_value(),
      .nearLimit = 0,
      .window = view.clipWindow,
      .userPlane = view.mirrorPlane ? MirrorClipPlane(*view.mirrorPlane, view) : UserClipPlane{},
      .screen = view.screen,
      .firstColumn = view.viewport.left * (1 << view.screen.subpixelShift),
      .firstLine = view.viewport.firstLine * (1 << view.screen.subpixelShift)};
}

void ObjectRenderer::RenderObject(ObjectId object) {
  ObjectState state;
  state.object = object;
  // The summary of the object's materials decides which of its textures follow the view and
  // whether its faces reflect; the one stored with it may be older than its materials.
  UpdateObjectMaterialSummary(object);
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  if (!record) return;
  state.record = *record;
  state.model = record->Model();
  state.smoothByEdges = record->options.Has(ObjectOption::SmoothByEdgeFlags);
  std::optional<ModelRecord> model = ReadModel(state.model);
  if (!model) return;

  // Nothing of a clear object without a highlight is seen, unless it is traced.
  const bool rayTraced = FindRayTracedMaterial(frame_, ModelMesh(state.model)).has_value();
  if (!rayTraced && record->colour.transparency >= 254 &&
      (record->highlightStrength < kInvisibleHighlight || record->flags.Has(ObjectFlag::Unlit))) {
    return;
  }
  if (model->polygonCount == 0 || model->vertexCount == 0) return;

  state.matrices = MakeRenderMatrices(frame_.view.worldToView * GetWorldMatrix(object),
                                      ViewWindow(frame_.view), frame_.view.projectionDistance);
  clip_.nearLimit = state.matrices.nearLimit;
  const ObjectScreenProjection onScreen{state.matrices.objectClip, frame_.view.screen,
                                        frame_.view.perspective};
  // A mirror's reflection and a panorama show projected pictures as the camera lays them on: the
  // coordinates stay those of the camera's own frame.
  if (!frame_.view.panorama && !frame_.view.mirrorPlane) {
    ProjectObjectTextures(frame_, object, onScreen);
    if (frame_.output.picturePass) ProjectObjectTexturesInWindow(frame_, object, onScreen);
  }
  const bool aBuffer = frame_.switches.aBuffer;
  state.fullPath = aBuffer && record->shadingMode != ShadingMode::Flat;

  if (!model->flags.Has(ModelFlag::BoundsValid)) {
    ComputeModelBounds(state.model);
    model = ReadModel(state.model);
    if (!model) return;
  }
  state.modelRecord = *model;
  state.mesh = ModelMesh(state.model);

  // A panorama sees all round: its corners stay in view space, and nothing is culled.
  const bool panorama = frame_.view.panorama;
  if (panorama) state.matrices.objectClip = state.matrices.objectView;

  // The box: wholly outside one plane, or wholly inside all of them.
  uint32_t all = panorama ? 0 : 0xFF, any = panorama ? 0xFF : 0;
  for (int i = 0; i < 8 && !panorama; ++i) {
    ProjectedVertex corner;
    corner.position = {(i & 1) ? model->minimum.x : model->maximum.x,
                       (i & 2) ? model->minimum.y : model->maximum.y,
                       (i & 4) ? model->minimum.z : model->maximum.z};
    const uint32_t codes =
        ProjectVertex(corner, ProjectMode::Test, state.matrices, projection_).Bits();
    all &= codes;
    any |= codes;
  }
  if (all != 0) return;
  state.insideView = any == 0;
  if (clip_.mirror) {
    // The box against the mirror's plane: wholly on the eye's side it is not in the mirror.
    int beyond = 0;
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner = state.matrices.objectClip.TransformPoint(
          Vec3{(i & 1) ? model->minimum.x : model->maximum.x,
               (i & 2) ? model->minimum.y : model->maximum.y,
               (i & 4) ? model->minimum.z : model->maximum.z});
      const UserClipPlane& u = clip_.userPlane;
      if (double{u.a} * corner.x + double{u.b} * corner.y + double{u.c} * corner.z + u.d < 0.0001) {
        ++beyond;
      }
    }
    if (beyond == 0) return;
    if (beyond < 8) state.insideView = false;
  }

  // The object's lighting values.
  const bool pixelShading = record->shadingMode == ShadingMode::PerPixel ||
                            record->shadingMode == ShadingMode::AngleTable;
  const SceneRenderSettings& scene = RenderSettings();
  VertexLightingSettings& lighting = state.lighting;
  lighting.perspective = frame_.view.perspective;
  lighting.fullQuality = aBuffer;
  lighting.pixelShading = pixelShading;
  lighting.angleTableShading = record->shadingMode == ShadingMode::AngleTable;
  lighting.highlightStrength = record->highlightStrength;
  lighting.highlightSize = record->highlightSize;
  // The exponential falloff needs an exponent however small the highlight is.
  const bool exponentialFalloff = (frame_.switches.specularMode & 1) != 0;
  lighting.highlightExponent = record->highlightSize >= 0.27f || exponentialFalloff
                                   ? Truncate<int32_t>(record->highlightSize + 1.5)
                                   : 0;
  if (aBuffer && !pixelShading) {
    if (lighting.highlightSize == 0) lighting.highlightSize = 0.1;
    lighting.highlightSize *= 10;
  }
  lighting.texturesOn = scene.flags.Has(SceneRenderFlag::Textures);
  lighting.blackout = scene.blackout && model->flags.Has(ModelFlag::BlackoutCandidate);
  lighting.unlit = record->flags.Has(ObjectFlag::Unlit);
  state.layerSettings = {.aBuffer = aBuffer,
                         .pixelShading = pixelShading,
                         .materials = scene.flags.Has(SceneRenderFlag::Materials),
                         .textures = scene.flags.Has(SceneRenderFlag::Textures),
                         .sphereMaps = scene.flags.Has(SceneRenderFlag::SphereMaps),
                         .sceneReflections = scene.flags.Has(SceneRenderFlag::SceneReflections),
                         .preparingEnvironmentMaps = GetRenderPasses().environmentMapsInProgress};
  state.cullBackFaces = scene.cullBackFaces && record->flags.Has(ObjectFlag::CullBackFaces);
  state.flipFaces = record->flags.Has(ObjectFlag::FlipFaces);

  // Every vertex, projected once.
  try {
    vertices_.resize(model->vertexCount);
    screenPoints_.resize(model->vertexCount);
    reachCodes_.resize(model->vertexCount);
    clipPositions_.resize(model->vertexCount);
    exactViewPositions_.resize(model->vertexCount);
  } catch (const std::bad_alloc&) {
    frame_.arena.RaiseOutOfMemory();
    return;
  }
  const ProjectModes mode = state.insideView
                                ? ProjectModes(ProjectMode::Project)
                                : ProjectModes(ProjectMode::Test, ProjectMode::Project);
  // Where the clipper has work, it learns once per vertex where the vertex lies.
  const bool classify = !state.insideView && !panorama;
  for (size_t v = 0; v < vertices_.size(); ++v) {
    ProjectedVertex& vertex = vertices_[v];
    const Vec3 position = v < state.mesh.vertices.size() ? state.mesh.vertices[v] : Vec3{};
    const Vec3d exactView = state.matrices.objectView.TransformPoint(position.As<double>());
    exactViewPositions_[v] = exactView;
    vertex = {.position = position, .view = exactView.As<float>()};
    clipPositions_[v] = state.matrices.objectClip.TransformPoint(position);
    (void)ProjectClipPosition(vertex, clipPositions_[v], mode, state.matrices, projection_);
    screenPoints_[v] = vertex.ScreenPoint();
    if (classify) screenPoints_[v].clip = PolygonClipper::ClipCodeOf(clip_, clipPositions_[v]);
    reachCodes_[v] = ReachCode(screenPoints_[v].clip);
    // The corners of the faces round a vertex share its place on the screen; a panorama places
    // its corners itself. A vertex beyond a plane of the view comes to the screen, if at all,
    // through the clipper, which places it then.
    if (!panorama && (!classify || screenPoints_[v].clip.insideEveryStage)) {
      ProjectedScreenPoint& point = screenPoints_[v];
      const auto [x, y] = PolygonClipper::FixedScreenPosition(clip_, point);
      point.place = ScreenPlace{.x = x, .y = y, .depthCode = frame_.depth.Code(point.depth)};
    }
  }

  if (aBuffer && pixelShading) {
    const Vec3 middle = (model->minimum + model->maximum) * 0.5;
    state.centre = state.matrices.objectView.TransformPoint(middle);
    state.radius = 0.5 * Length(model->maximum - model->minimum);
    if (!lighting.blackout && !scene.perPixelPointLights) BuildPointLightList(state);
    if (frame_.OutOfMemory()) return;
  }

  if (state.fullPath && !lighting.blackout) {
    state.reflectionVectors = pixelShading && ReflectsPerPixel(*record, state.mesh, panorama);
    RenderSmoothPath(state);
  } else {
    state.cornerNormalsValid = model->flags.Has(ModelFlag::NormalsValid);
    if (record->shadingMode == ShadingMode::Flat && !state.cornerNormalsValid) {
      StoreFacetedCornerNormals(state);
    }
    RenderFlatPath(state);
  }
}

void ObjectRenderer::BuildPointLightList(ObjectState& state) {
  // Every point light, by its type: the ambient light need not be first, nor present at all.
  PointLightDirection** tail = &state.pointLights;
  for (const RenderLight& light : frame_.lights) {
    if (!light.enabled || light.type != RenderLightType::Point) continue;
    PointLightDirection* entry = frame_.arena.Take<PointLightDirection>();
    if (!entry) return;
    const Vec3 direction = UnitDirection(light.position, state.centre);
    entry->direction = ToVector16(direction.x, direction.y, direction.z);
    *tail = entry;
    tail = &entry->next;
  }
}

void ObjectRenderer::StoreFacetedCornerNormals(ObjectState& state) {
  const std::span<CornerRecord> corners = CornerNormalCache(state.model);
  const std::span<const PolygonRecord> polygons = state.mesh.polygons;
  size_t firstCorner = 0;
  bool faceReversed = false;
  for (size_t p = 0; p < polygons.size(); ++p) {
    const PolygonRecord& polygon = polygons[p];
    const size_t count = polygon.cornerCount;
    const size_t start = firstCorner;
    firstCorner += count;
    if (count < 3) continue;
    if (EngineStopFlag::IsRaised() || start + count > corners.size()) return;
    if (!polygon.flags.Has(PolygonFlag::FurtherContour)) {
      faceReversed = polygon.flags.Has(PolygonFlag::ReversedWinding);
    } else if (polygon.flags.Has(PolygonFlag::ReversedWinding)) {
      faceReversed = true;
    }
    Vec3 normal =
        FaceNormalUntransformed(state.model, static_cast<int>(p), static_cast<int>(start));
    if (faceReversed == state.flipFaces) normal = -normal;
    for (size_t c = start; c < start + count; ++c) corners[c].normal = normal;
  }
  ModelRecord stored = state.modelRecord;
  stored.flags.Set(ModelFlag::NormalsValid);
  if (WriteModel(state.model, stored)) state.cornerNormalsValid = true;
}

void ObjectRenderer::SetupPolygonShading(const ObjectState& state, ScanPolygon& polygon,
                                         const SceneColour& colourSource,
                                         const std::array<int32_t, 3>& second, Vec3 normal,
                                         bool facing) {
  const VertexLightingSettings& lighting = state.lighting;
  // The shading flags in one write: those that this sets, cleared, then the ones that hold.
  using enum ScanPolygonFlag;
  constexpr ScanPolygonFlags kShadingFlags{
      NormalReversed,   HoldOut,           Unlit,        PerPixelShading, NormalsInterpolated,
      ViewAngleShading, HighlightChannels, OnActiveList, NoPixelYet};
  const auto when = [](ScanPolygonFlag flag, bool on) {
    return on ? ScanPolygonFlags(flag) : ScanPolygonFlags();
  };
  const ScanPolygonFlags shading =
      when(NormalReversed, facing) | when(HoldOut, lighting.blackout) |
      when(Unlit, lighting.unlit) | when(PerPixelShading, lighting.pixelShading) |
      when(ViewAngleShading, lighting.angleTableShading) |
      when(HighlightChannels, polygon.faceTextureFlags.Has(FaceTextureFlag::TransparentFace)) |
      ScanPolygonFlags(NoPixelYet);
  polygon.flags.Clear(kShadingFlags);
  polygon.flags |= shading;

  polygon.highlightStrength = Truncate<uint16_t>(lighting.highlightStrength * 255);
  polygon.highlightExponent = static_cast<uint16_t>(std::max(lighting.highlightExponent, 0));
  polygon.modelIndex = state.model.Index();
  polygon.ownerId = state.object.Index();
  polygon.spanMarker = -1;
  polygon.surfaceColour = {colourSource.red, colourSource.green, colourSource.blue,
                           colourSource.transparency};
  polygon.faceNormal = normal;
  polygon.edgeCursor = 0;
  if (lighting.pixelShading) {
    polygon.centre = state.centre;
    polygon.radius = static_cast<float>(state.radius);
  } else {
    for (int c = 0; c < 3; ++c) polygon.shadingColour[c] = Saturate<uint16_t>(second[c]);
  }

  // The screen plane of the edges' sums, facing the eye (z not positive).
  Vec3d n = polygon.newellSums.As<double>();
  if (n.z > 0) n = -n;
  const double lengthSquared = Dot(n, n);
  if (lengthSquared < 0.0001) {
    polygon.planeNormal = {static_cast<float>(n.x), static_cast<float>(n.y), 0};
    polygon.depthAt0 = polygon.depthStepX = 0;
    return;
  }
  n = n / std::sqrt(lengthSquared);
  polygon.planeNormal = n.As<float>();
  double distance = 0;
  const int samples = std::min<int>(polygon.planeSampleCount, kMaxPlaneSamples);
  for (int i = 0; i < samples; ++i) {
    const PlaneSample& s = polygon.planeSamples[static_cast<size_t>(i)];
    distance += s.x * n.x + s.y * n.y + s.depth * n.z;
  }
  polygon.planeDistance = samples > 0 ? static_cast<float>(distance / samples) : 0.0f;
  if (n.z < -0.0001) {
    polygon.depthStepX = static_cast<float>(-n.x / n.z);
    polygon.depthStepY = static_cast<float>(-n.y / n.z);
    polygon.depthAt0 = polygon.depthStepX * 4;
  } else {
    polygon.depthAt0 = polygon.depthStepX = polygon.depthStepY = 0;
  }
}

ClipCorner ObjectRenderer::MakeCorner(const ObjectState& state, size_t corner,
                                      const CornerColour& colour, const CornerColour& highlight,
                                      const FaceLayers& layers, bool contour) {
  const uint16_t vertex = state.mesh.corners[corner].vertex;
  const Vec3 position = vertex < state.mesh.vertices.size() ? state.mesh.vertices[vertex] : Vec3{};
  AttributeRecord* attributes = nullptr;
  if (layers.count != 0) {
    const bool aBuffer = frame_.switches.aBuffer;
    attributes =
        MakeCornerAttributes(frame_, layers, state.mesh, corner, aBuffer, aBuffer && !contour);
    if (!attributes) {
      frame_.arena.RaiseOutOfMemory();
    } else {
      try {
        cornerAttributes_.push_back(attributes);
      } catch (const std::bad_alloc&) {
        frame_.arena.RaiseOutOfMemory();
      }
    }
  }
  return {.position = vertex < clipPositions_.size()
                          ? clipPositions_[vertex]
                          : state.matrices.objectClip.TransformPoint(position),
          .colour = colour,
          .highlight = highlight,
          .corner = static_cast<int>(corner),
          .vertex = vertex < vertices_.size() ? int{vertex} : ClipCorner::kMadeByClipping,
          .attributes = attributes};
}

void ObjectRenderer::StartFaceLayers(const ObjectState& state, const PolygonRecord& polygon,
                                     ScanPolygon& face, FaceLayers& layers) const {
  // Filled in place: most faces have no layers, and a copy of the empty set would wait on the
  // stores that made it. A face without layers is left as the arena gave it, with none.
  layers = {};
  if (state.lighting.blackout || polygon.slotCount == 0) return;
  layers = BuildFaceLayers(frame_, state.mesh, polygon, state.layerSettings);
  face.layers = layers.chain;
  face.layerCount = layers.count;
  face.layerBits = layers.layerBits;
  face.faceTextureFlags = layers.textureFlags;
  face.flags.Set(ScanPolygonFlag::ScreenProjectedLayer,
                 layers.textureFlags.Has(FaceTextureFlag::ScreenProjectedLayer));
}

void ObjectRenderer::FinishPolygonAttributes(PolygonClipper& clipper, const FaceLayers& layers,
                                             bool contour) {
  // Most faces have no layers, and so no coordinates to finish or give back: this much is made
  // small enough to go inline.
  if (!layers.chain && cornerAttributes_.empty() && clipper.MadeAttributes().empty()) return;
  FinishLayeredAttributes(clipper, layers, contour);
}

void ObjectRenderer::FinishLayeredAttributes(PolygonClipper& clipper, const FaceLayers& layers,
                                             bool contour) {
  if (!contour && frame_.switches.aBuffer) {
    // The corners that clipping made widen the boxes as the face's own corners did.
    for (const AttributeRecord* made : clipper.MadeAttributes()) {
      WidenTexelBoxes(layers, made, frame_.switches.mirrorRender);
    }
    for (SpanRecord* layer = layers.chain; layer; layer = layer->next) {
      FinishLayerTexelRange(*layer);
    }
  }
  for (AttributeRecord* list : cornerAttributes_) ReleaseAttributes(frame_.arena, list);
  cornerAttributes_.clear();
  clipper.ReleaseMadeAttributes();
}

// Inline: both paths close every polygon here.
inline ObjectRenderer::FaceClose ObjectRenderer::CloseFace(PolygonClipper& clipper,
                                                           ScanPolygon*& face, FaceLayers& layers,
                                                           bool contour) {
  FinishPolygonAttributes(clipper, layers, contour);
  if (frame_.OutOfMemory()) return FaceClose::OutOfMemory;
  if (contour) return FaceClose::Contour;
  if (face->edgeCount != 0) return FaceClose::Kept;
  ReleaseFaceLayers(frame_.arena, layers);
  face->layers = nullptr;
  face->layerCount = 0;
  frame_.arena.Give(face);
  face = nullptr;
  return FaceClose::Dropped;
}

// Inline: both paths ask it for every polygon.
inline ObjectRenderer::PolygonReach ObjectRenderer::ReachOf(const ObjectState& state, size_t start,
                                                            size_t count) const {
  // The bits that every corner's code has: the planes that they are all beyond, and whether they
  // are all inside.
  uint8_t shared = 0xFF;
  for (const CornerRecord& corner : state.mesh.corners.subspan(start, count)) {
    if (corner.vertex >= reachCodes_.size()) return {};
    shared &= reachCodes_[corner.vertex];
  }
  const bool whole = !frame_.view.panorama && count <= PolygonClipper::kMaxInsideCorners;
  const bool inside = (shared & kReachInside) != 0;
  return {.whollyOutside = (shared & ~kReachInside) != 0,
          .wholeToScreen = whole && (state.insideView || inside)};
}

Vec3 ObjectRenderer::ViewFaceNormal(const ObjectState& state, size_t start, size_t count) const {
  const std::span<const VertexRecord> model = state.mesh.vertices;
  const auto viewPoint = [&](const CornerRecord& corner) {
    const uint16_t vertex = corner.vertex;
    if (vertex < exactViewPositions_.size()) return exactViewPositions_[vertex];
    return state.matrices.objectView.TransformPoint(
        (vertex < model.size() ? model[vertex] : Vec3()).As<double>());
  };
  return UnitNormal(NewellVector(state.mesh.corners.subspan(start, count), viewPoint));
}

Vec3 ObjectRenderer::ViewPosition(const ObjectState& state, size_t corner) const {
  const uint16_t vertex = state.mesh.corners[corner].vertex;
  return vertex < vertices_.size() ? vertices_[vertex].view : Vec3{};
}

void ObjectRenderer::RenderFlatPath(ObjectState& state) {
  const bool aBuffer = frame_.switches.aBuffer;
  const VertexLightingSettings& lighting = state.lighting;
  const Matrix4& view = state.matrices.objectView;
  VertexLighter lighter(frame_.lights, lighting);
  PolygonEdges edges(frame_, converter_);
  FaceOutline clipper(clip_, screenPoints_, edges, frame_.view);

  ScanPolygon* face = nullptr;
  FaceLayers layers;
  bool faceReversed = false;
  Vec3 normal;
  bool normalFromWinding = false;
  CornerColour colour{}, highlight{};
  // The direction to the eye from the last face's first vertex, kept for the next face: the faces
  // of a fan or of a split quad start at the same vertex.
  std::optional<uint16_t> eyeVertex;
  Vec3d eyeDirection;
  const auto directionToEye = [&](size_t corner) -> const Vec3d& {
    const uint16_t vertex = state.mesh.corners[corner].vertex;
    if (eyeVertex != vertex) {
      eyeVertex = vertex;
      eyeDirection = ExactDirectionToEye(ViewPosition(state, corner), frame_.view.perspective);
    }
    return eyeDirection;
  };
  FaceWalk walk(state.mesh, frame_.view.mirrorMaterial);
  while (const std::optional<PolygonRun> run = walk.Next()) {
    const PolygonRecord& polygon = *run->record;
    const size_t start = run->firstCorner;
    const bool contour = run->contour;
    faceReversed = contour ? faceReversed || polygon.flags.Has(PolygonFlag::ReversedWinding)
                           : polygon.flags.Has(PolygonFlag::ReversedWinding);

    // Clipping would leave nothing of it, nor of a face's holes. Unless culling asks for the
    // face's side, such a polygon is dropped before its normal is made.
    const PolygonReach reach = ReachOf(state, start, polygon.cornerCount);
    if (reach.whollyOutside && !state.cullBackFaces) {
      if (!contour) {
        ++facesStarted_;
        walk.DropFace();
      }
      continue;
    }

    if (state.record.shadingMode == ShadingMode::Flat && state.cornerNormalsValid) {
      normal = Normalized(WithoutTranslation(view, state.mesh.corners[start].normal));
      normalFromWinding = false;
    } else if (!contour) {
      normal = ViewFaceNormal(state, start, polygon.cornerCount);
      normalFromWinding = true;
      if (faceReversed != state.flipFaces) normal = -normal;
    }
    const Vec3 reference = ViewPosition(state, start);

    bool facing = false;
    if (!contour) {
      ++facesStarted_;
      if ((aBuffer && lighting.pixelShading) || state.cullBackFaces) {
        facing = FacingFrom(directionToEye(start), normal).facing;
        if (state.cullBackFaces && DropsBackFace(frame_.view, facing, normalFromWinding)) {
          --facesStarted_;
          walk.DropFace();
          continue;
        }
      }
    }

    if (reach.whollyOutside) {
      if (!contour) walk.DropFace();
      continue;
    }

    if (!contour) {
      face = frame_.arena.Take<ScanPolygon>();
      if (!face) return;
      StartFaceLayers(state, polygon, *face, layers);
    }

    // One lighting result for the whole face; its layers, if any, give its colour.
    const SceneColour& source =
        polygon.flags.Has(PolygonFlag::OwnColour) ? polygon.colour : state.record.colour;
    const bool transparent = source.transparency != 0 && !lighting.blackout;
    std::array<int32_t, 3> second{};
    if (!contour && !lighting.blackout) {
      const FloatColour base = layers.shadingLayer ? WhiteOver(source) : ToFloatColour(source);
      const uint32_t textureFlags = layers.textureFlags.Bits() | (transparent ? 0x800u : 0u);
      const Vec3 toEye = directionToEye(start).As<float>();
      const VertexLight lit =
          lighter.LightSeenAlong(toEye, reference, normal, normal, base, textureFlags, second);
      second = lit.second;
      colour = aBuffer && !transparent ? WithHighlight(lit.colour, lit.highlight)
                                       : ToCornerColour(lit.colour);
      highlight = ToCornerHighlight(lit.highlight);
    } else if (lighting.blackout) {
      // A hole: black, and clear in the frame's alpha.
      colour = {0, 0, 0, 255};
      highlight = {};
    }

    if (!contour) face->faceTextureFlags.Set(FaceTextureFlag::TransparentFace, transparent);
    face->firstEdge = true;
    face->contourIsHole = contour;
    edges.SetPolygon(face);
    clipper.BeginPolygon();
    clipper.SetAttributeArena(layers.count != 0 ? &frame_.arena : nullptr);
    const size_t count = polygon.cornerCount;
    if (layers.count == 0 && reach.wholeToScreen) {
      for (size_t i = 0; i < count; ++i) {
        clipper.Clipper().SetVertexEdgeEnd(insideEnds_[i], state.mesh.corners[start + i].vertex,
                                           colour, highlight, nullptr, {});
      }
      // Its edges go straight to the rasteriser, as the clipper would give them.
      edges.AddOutline(std::span(insideEnds_).first(count),
                       clipper.Clipper().InsideTurn(count, state.insideView));
    } else {
      for (size_t c = start; c < start + count; ++c) {
        clipper.AddCorner(MakeCorner(state, c, colour, highlight, layers, contour),
                          state.insideView);
        if (frame_.OutOfMemory()) return;
      }
      clipper.ClosePolygon(state.insideView);
    }
    const FaceClose closed = CloseFace(clipper.Clipper(), face, layers, contour);
    if (closed == FaceClose::OutOfMemory) return;
    if (closed == FaceClose::Dropped) walk.DropFace();
    if (closed != FaceClose::Kept) continue;
    if (aBuffer) {
      SetupPolygonShading(state, *face, source, second, normal, facing);
    } else {
      face->edgeCursor = 0;
      face->flags.Set(ScanPolygonFlag::HoldOut, lighting.blackout);
    }
  }
}

void ObjectRenderer::RenderSmoothPath(ObjectState& state) {
  const VertexLightingSettings& lighting = state.lighting;
  const bool perspective = frame_.view.perspective;

  // Normals: one per face, and one per corner by the object's smoothing method.
  const ViewNormals* normals = nullptr;
  std::optional<SharedCornerLights> sharedLights;
  try {
    normals = &GetViewNormalCache().Normals({.model = state.model,
                                             .vertices = vertices_,
                                             .flipFaces = state.flipFaces,
                                             .smoothByEdges = state.smoothByEdges,
                                             .perspective = perspective});
    if (!lighting.pixelShading) sharedLights.emplace(vertices_.size());
  } catch (const std::bad_alloc&) {
    frame_.arena.RaiseOutOfMemory();
    return;
  }
  const FaceNormalTable& faceNormals = normals->faces;
  const std::vector<VertexShadeRecord>& vertexNormals = normals->vertices;
  const VertexNormalLists& creaseNormals = normals->creases;
  const std::vector<Vec3d>& eyeDirections = normals->eyeDirections;
  /// Per vertex, of its own normal, for the corners lit per vertex.
  const std::vector<EyeFacing>& vertexEyes = normals->vertexEyes;

  VertexLighter lighter(frame_.lights, lighting);
  PolygonEdges edges(frame_, converter_);
  FaceOutline clipper(clip_, screenPoints_, edges, frame_.view);
  const std::span<const CornerRecord> corners = state.mesh.corners;
  RayFaces rayFaces(frame_, state.mesh, state.centre, state.radius);
  if (rayFaces.Failed()) return;
  // Faces with bump layers carry their surface steps per pixel to the rasteriser.
  const PixelStepProjection stepProjection{state.matrices, frame_.view.screen, perspective};
  const ClippedPixelSteps clippedSteps(stepProjection);
  const PanoramaScreen panoramaScreen =
      PanoramaScreen::Of(frame_.view.screen, frame_.view.projectionDistance);
  bool bumpSteps = false;

  ScanPolygon* face = nullptr;
  FaceLayers layers;
  bool facing = false, interpolate = false, faceReversed = false;
  Vec3 faceNormal;
  FaceCornerColours cornerColours;
  // The polygon in hand, as the corner functions below read it: they are made once, not once
  // for every polygon.
  size_t p = 0;
  bool contour = false;
  FloatColour base{};
  uint32_t textureFlags = 0;
  std::array<int32_t, 3> second{};
  bool vertexOwnNormals = false;
  // A corner with its vertex's own normal, which faces the eye as the face does, is lit as the
  // vertex's corners on the last face alike were; the lighting made for it is kept for the next.
  bool sharedCorners = false;
  const auto cornerNormal = [&](size_t c) {
    const uint16_t vertex = corners[c].vertex;
    if (state.smoothByEdges) return creaseNormals.LookupVertexNormal(static_cast<int>(p), vertex);
    if (vertexOwnNormals && vertex < vertexNormals.size()) return vertexNormals[vertex].normal;
    return faceNormal;
  };
  struct ShadedCorner {
    CornerColour colour{}, highlight{};
    PixelSteps pixelSteps{};
  };
  // A lit corner's colour shows its highlight, unless the face keeps it apart.
  const auto shownColour = [&](const VertexLight& lit) {
    return lit.colour[3] == 0 && textureFlags == 0 ? WithHighlight(lit.colour, lit.highlight)
                                                   : ToCornerColour(lit.colour);
  };
  const auto sharesVertexLight = [&](uint16_t vertex) {
    return sharedCorners && vertex < vertexEyes.size() && vertexEyes[vertex].facing == facing &&
           !EngineStopFlag::IsRaised() &&
           (lighter.SecondFromAmbient() || second == std::array<int32_t, 3>{});
  };
  const auto keptLight = [&](uint16_t vertex) -> const SharedCornerLights::Lit* {
    if (!sharesVertexLight(vertex)) return nullptr;
    return sharedLights->Find(vertex, SeesBackOfFace(vertexEyes[vertex].toEye, faceNormal));
  };
  // A corner without kept colours: lit, or its normal packed, here.
  const auto litCorner = [&](size_t c) {
    const uint16_t vertex = corners[c].vertex;
    const bool shared = sharesVertexLight(vertex);
    const bool backOfFace = shared && SeesBackOfFace(vertexEyes[vertex].toEye, faceNormal);
    const Vec3 point = ViewPosition(state, c);
    Vec3 normal = cornerNormal(c);
    const bool known = vertex < eyeDirections.size();
    const EyeFacing eye = known ? FacingFrom(eyeDirections[vertex], normal)
                                : DirectionToEye(point, normal, perspective);
    if (eye.facing != facing) normal = BendNormalToFace(eye.toEye, faceNormal, normal);

    CornerColour colour{}, highlight{};
    if (lighting.pixelShading) {
      colour = {PackNormal(normal.x), PackNormal(normal.y), PackNormal(normal.z), 0};
    } else {
      // What the corners at a vertex share is kept here; the lighter keeps the others.
      const VertexLight lit =
          interpolate ? InterpolateFaceCornerColour(cornerColours, point)
          : shared    ? lighter.LightSeenAlong(eye.toEye, point, normal, faceNormal, base,
                                               textureFlags, second)
          : known     ? lighter.LightCorner(vertex, eye.toEye, point, normal, faceNormal, base,
                                            textureFlags, second)
                      : lighter.Light(point, normal, faceNormal, base, textureFlags, second);
      second = lit.second;
      colour = shownColour(lit);
      highlight = ToCornerHighlight(lit.highlight);
      if (shared) sharedLights->Keep(vertex, backOfFace, {colour, highlight, second});
    }
    ShadedCorner shaded{.colour = colour, .highlight = highlight};
    if (bumpSteps) {
      shaded.pixelSteps = frame_.view.panorama ? PanoramaPixelSteps(panoramaScreen, point, normal)
                                               : SurfacePixelSteps(stepProjection, point, normal);
    }
    return shaded;
  };
  const auto shadeCorner = [&](size_t c) {
    if (const SharedCornerLights::Lit* kept = keptLight(corners[c].vertex)) {
      second = kept->second;
      return ShadedCorner{.colour = kept->colour, .highlight = kept->highlight};
    }
    return litCorner(c);
  };
  const auto makeCorner = [&](size_t c) {
    const ShadedCorner shaded = shadeCorner(c);
    ClipCorner made = MakeCorner(state, c, shaded.colour, shaded.highlight, layers, contour);
    made.pixelSteps = shaded.pixelSteps;
    return made;
  };
  const auto emitCorner = [&](size_t c) {
    clipper.AddCorner(makeCorner(c), state.insideView);
    return !frame_.OutOfMemory();
  };

  FaceWalk walk(state.mesh, frame_.view.mirrorMaterial);
  while (const std::optional<PolygonRun> run = walk.Next()) {
    const PolygonRecord& polygon = *run->record;
    const size_t start = run->firstCorner;
    p = run->index;
    contour = run->contour;
    // A traced face is drawn as its triangles, which cover its holes.
    if (contour && rayFaces.IsTraced()) continue;
    bool culled = false;
    if (contour) {
      if (polygon.flags.Has(PolygonFlag::ReversedWinding)) faceReversed = true;
    } else {
      face = nullptr;
      faceReversed = polygon.flags.Has(PolygonFlag::ReversedWinding);
      faceNormal = p < faceNormals.size() ? faceNormals[p] : Vec3{};
      const uint16_t reference = corners[start].vertex;
      facing = reference < eyeDirections.size()
                   ? FacingFrom(eyeDirections[reference], faceNormal).facing
                   : DirectionToEye(ViewPosition(state, start), faceNormal, perspective).facing;
      // A culled face of a traced object still turns rays inside it.
      // The face normals come from the view-space winding.
      culled = state.cullBackFaces && DropsBackFace(frame_.view, facing, true);
      if (culled && !rayFaces.IsTraced()) {
        walk.DropFace();
        continue;
      }
      ++facesStarted_;
    }
    // Clipping would leave nothing of it, nor of a face's holes; a traced face still turns rays.
    const PolygonReach reach = ReachOf(state, start, polygon.cornerCount);
    if (!rayFaces.IsTraced() && reach.whollyOutside) {
      if (!contour) walk.DropFace();
      continue;
    }

    if (!contour) {
      face = frame_.arena.Take<ScanPolygon>();
      if (!face) return;
      StartFaceLayers(state, polygon, *face, layers);
    }
    const SceneColour& source =
        polygon.flags.Has(PolygonFlag::OwnColour) ? polygon.colour : state.record.colour;
    base = layers.shadingLayer ? WhiteOver(source) : ToFloatColour(source);
    const bool transparent = source.transparency != 0 && !lighting.blackout;
    textureFlags = layers.textureFlags.Bits() | (transparent ? 0x800u : 0u);
    second = {};
    if (sharedLights) sharedLights->BeginPolygon(base, textureFlags);

    if (!contour) {
      interpolate = false;
      if (!lighting.pixelShading && NeedsCornerLighting(state.mesh, static_cast<int>(p),
                                                        polygon.flags.Has(PolygonFlag::Flat))) {
        const std::optional<FaceCornerColours> lit =
            LightFaceCorners(lighter, state.mesh, state.matrices.objectView, start,
                             start + polygon.cornerCount, faceNormal, base, textureFlags);
        if (lit) {
          cornerColours = *lit;
          interpolate = true;
        }
      }
      face->faceTextureFlags.Set(FaceTextureFlag::TransparentFace, transparent);
      face->flags.Set(ScanPolygonFlag::ShadowReceiver,
                      state.modelRecord.flags.Has(ModelFlag::ShadowCatcher));
      face->flags.Set(ScanPolygonFlag::ReversedWinding, faceReversed);
      face->pointLights = state.pointLights;
    }
    // The vertex normals are the vertices' own, the same at every corner of a vertex.
    vertexOwnNormals = !state.smoothByEdges && !polygon.flags.Has(PolygonFlag::Flat);
    sharedCorners = sharedLights && vertexOwnNormals && !interpolate;

    // Corners carry their surface steps when a layer bends the normal, traced or not.
    bumpSteps = lighting.pixelShading && layers.layerBits.Has(LayerBit::TangentVectors);
    clipper.SetPixelStepSource(bumpSteps ? &clippedSteps : nullptr);
    if (rayFaces.IsTraced()) {
      // One polygon per triangle, each with its ray triangle; the face's polygon is their model.
      // The triangles' polygons and the face's surface share the face's layers, which live until
      // the frame ends.
      if (!rayFaces.BeginFace(static_cast<int>(p), state.flipFaces, layers, source,
                              lighting.highlightStrength, state.pointLights)) {
        // A face stopped part way by an abort is no fault of the scene.
        if (!frame_.OutOfMemory()) {
          frame_.result =
              EngineStopFlag::IsRaised() ? RenderResult::Aborted : RenderResult::SetupFailed;
        }
        return;
      }
      for (const ConvertedTriangle& triangle : rayFaces.Triangles()) {
        RayTriangleCorners ray;
        for (size_t k = 0; k < 3; ++k) {
          const auto c = static_cast<size_t>(triangle.corners[k]);
          ray.positions[k] = ViewPosition(state, c);
          ray.normals[k] = cornerNormal(c);
        }
        RayTriangle* traced =
            rayFaces.AddTriangle(triangle, ray, faceNormal, polygon.flags.Has(PolygonFlag::Flat));
        if (frame_.OutOfMemory()) return;
        if (culled || !traced) continue;
        ScanPolygon* part = frame_.arena.Take<ScanPolygon>();
        if (!part) return;
        *part = *face;
        // Linked before any edge is made, so that a part that dies with the frame never gives
        // back the layers it shares.
        part->rayScene = rayFaces.Scene();
        part->rayTriangle = traced;
        part->firstEdge = true;
        edges.SetPolygon(part);
        clipper.BeginPolygon();
        clipper.SetAttributeArena(layers.count != 0 ? &frame_.arena : nullptr);
        for (const int32_t c : triangle.corners) {
          if (!emitCorner(static_cast<size_t>(c))) return;
        }
        clipper.ClosePolygon(state.insideView);
        FinishPolygonAttributes(clipper.Clipper(), layers, false);
        if (frame_.OutOfMemory()) return;
        if (part->edgeCount == 0) {
          frame_.arena.Give(part);
          continue;
        }
        SetupPolygonShading(state, *part, source, second, faceNormal, facing);
      }
      rayFaces.EndFace();
      frame_.arena.Give(face);
      face = nullptr;
      continue;
    }

    face->firstEdge = true;
    face->contourIsHole = contour;
    edges.SetPolygon(face);
    clipper.SetAttributeArena(layers.count != 0 ? &frame_.arena : nullptr);
    const size_t count = polygon.cornerCount;
    if (layers.count == 0 && reach.wholeToScreen) {
      // Most corners take kept colours, inline; the others are lit apart.
      for (size_t i = 0; i < count; ++i) {
        const uint16_t vertex = corners[start + i].vertex;
        EdgeVertex& end = insideEnds_[i];
        if (const SharedCornerLights::Lit* kept = keptLight(vertex)) {
          second = kept->second;
          clipper.Clipper().SetVertexEdgeEnd(end, vertex, kept->colour, kept->highlight, nullptr,
                                             {});
          continue;
        }
        const ShadedCorner shaded = litCorner(start + i);
        clipper.Clipper().SetVertexEdgeEnd(end, vertex, shaded.colour, shaded.highlight, nullptr,
                                           shaded.pixelSteps);
      }
      // Its edges go straight to the rasteriser, as the clipper would give them.
      edges.AddOutline(std::span(insideEnds_).first(count),
                       clipper.Clipper().InsideTurn(count, state.insideView));
    } else {
      clipper.BeginPolygon();
      for (size_t c = start; c < start + count; ++c) {
        if (!emitCorner(c)) return;
      }
      clipper.ClosePolygon(state.insideView);
    }
    const FaceClose closed = CloseFace(clipper.Clipper(), face, layers, contour);
    if (closed == FaceClose::OutOfMemory) return;
    if (closed == FaceClose::Dropped) walk.DropFace();
    if (closed == FaceClose::Kept) {
      SetupPolygonShading(state, *face, source, second, faceNormal, facing);
      face->flags.Set(ScanPolygonFlag::EnvironmentMapped, state.reflectionVectors);
    }
  }
  if (!rayFaces.Finish()) return;
}

}  // namespace loomcast
