#include "engine/shading/shadow/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/render_passes.h"

namespace loomcast {

namespace {

// Map resolution: frames up to these sizes (after the scene's size bits) get 512 and 1024 texels.
constexpr int kSmallMapFrame = 768;
constexpr int kMediumMapFrame = 1536;
// Settings from files are clamped to what keeps the test inside its jitter table and its shifts
// positive: at most 16 x 16 samples, and a window of at most 64 texels each side.
constexpr int kMaxSizeBits = 20;
constexpr int kMaxSampleExponent = 5;
constexpr int kMaxSoftnessExponent = 8;

/// A caster this much (in depth words) behind the nearest is a surface of its own.
constexpr int kSecondDepthSeparation = 4;
constexpr int kPollInterval = 16;
/// The depth range reaches this far beyond the casters' extents.
constexpr double kExtentMargin = 1.3;
constexpr double kFarClipMargin = 1.1;
constexpr double kNearestLightZ = 0.0001;
constexpr double kNearestDepthTerm = 10000.0;
constexpr double kDegenerateAxis = 1e-8;
constexpr double kDegenerateTestAxis = 1e-30;
/// An object (or a polygon of its own colour) more transparent than this casts no shadow.
constexpr uint8_t kSeeThroughTransparency = 128;
constexpr int kMinContourRoom = 4096;
constexpr int kMinCornerRoom = 1515;

constexpr uint32_t kJitterSeed = 123345679;

constexpr std::array<uint32_t, kShadowJitterWords> MakeJitterTable() {
  std::array<uint32_t, kShadowJitterWords> table{};
  uint32_t state = kJitterSeed;
  const auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
  };
  for (uint32_t& word : table) {
    const uint32_t r1 = draw();
    const uint32_t r2 = draw();
    // The two fields overlap in bits 10 to 13; the test reads only the low bits of each word.
    word = ((r1 & 0x3FFFu) << 10) | (r2 & 0x3FFFu);
  }
  return table;
}

constexpr std::array<uint32_t, kShadowJitterWords> kJitterTable = MakeJitterTable();

int FaceCount(const RenderLight& light) { return light.type == RenderLightType::Point ? 6 : 1; }

/// A light-space point seen through cube face `face` of a point light: its z is the depth.
Vec3 OnFace(Vec3 p, int face) {
  switch (face) {
    case 1:
      return {p.x, p.y, -p.z};
    case 2:
      return {p.x, p.z, p.y};
    case 3:
      return {p.x, p.z, -p.y};
    case 4:
      return {p.z, p.y, p.x};
    case 5:
      return {p.z, p.y, -p.x};
    default:
      return p;
  }
}

/// Eye space to the light's space before its extents are known: centred on the light (or, for a
/// distant light, on the camera's target point), with z along its axis.
Matrix4 LightOrientation(const RenderLight& light) {
  Matrix4 translation;
  const Vec3 origin = light.type == RenderLightType::Distant
                          ? MakeVec3(0, 0, CameraTargetDistance())
                          : light.position;
  translation(0, 3) = -origin.x;
  translation(1, 3) = -origin.y;
  translation(2, 3) = -origin.z;
  if (light.type == RenderLightType::Point) return translation;

  Vec3d d = light.axis.As<double>();
  if (Length(d) > kDegenerateAxis) d = Normalized(d);
  // A reference axis far from d.
  Vec3d h;
  if (std::abs(d.z) > std::abs(d.x)) {
    h = std::abs(d.y) > std::abs(d.x) ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
  } else {
    h = std::abs(d.z) > std::abs(d.y) ? Vec3d{0, 1, 0} : Vec3d{0, 0, 1};
  }
  Vec3d u = Cross(h, d);
  if (Length(u) > kDegenerateAxis) u = Normalized(u);
  const Vec3d v = Cross(d, u);
  Matrix4 rotation;
  for (int c = 0; c < 3; ++c) {
    rotation(0, c) = static_cast<float>(v[c]);
    rotation(1, c) = static_cast<float>(u[c]);
    rotation(2, c) = static_cast<float>(d[c]);
  }
  return rotation * translation;
}

/// Half the map's width in the light's projected units: 1 for point and distant lights, the tangent
/// of the cone for a spot light.
double HalfWidthTangent(const RenderLight& light) {
  if (light.type != RenderLightType::Spot) return 1;
  const double c = std::clamp(double{light.outerCosine}, 1e-6, 1.0);
  return std::sqrt(1 - c * c) / c;
}

/// One edge of the contour group being drawn, in map texels.
struct ShadowEdge {
  ShadowEdge* next = nullptr;
  float x = 0;   ///< Where it meets the current line.
  float dx = 0;  ///< Per line.
  float w = 0;   ///< Depth term at the current line.
  float dw = 0;
  int32_t startLine = 0;
  int32_t lines = 0;  ///< Still to do.
};

/// The extents of the casters in light space, and the room the per-build arrays need.
struct CasterBounds {
  /// Largest |x|, |y|, |z| (z unused for a distant light, and x and y there leave out the
  /// shadow catchers).
  Vec3d extent;
  double zMin = 1e20;
  double zMax = -1e20;
  int largestContours = kMinContourRoom;
  int largestCorners = kMinCornerRoom;
  int largestVertices = 0;
};

enum class WalkResult : uint8_t { Done, Failed, OutOfMemory };

/// One map of one light. Scratch memory (nearest depths, edges, light-space vertices) comes from
/// `scratch_`, which gives everything back when the builder goes.
class ShadowMapBuilder {
 public:
  ShadowMapBuilder(ScanlineFrame& frame, RenderLight& light, ShadowMapIndex map)
      : frame_(frame),
        state_(frame.shadow),
        light_(light),
        map_(map),
        faces_(FaceCount(light)),
        half_(1 << (state_.mapBits - 1)),
        size_(1 << state_.mapBits) {}

  ShadowBuild Build();
  [[nodiscard]] size_t WorkingBytes() const { return scratch_.BytesHeld(); }

 private:
  WalkResult MeasureCasters(const Matrix4& worldToLight, CasterBounds& bounds);
  /// The edges, light-space vertices, corner indices and contour lengths, from the scratch arena.
  [[nodiscard]] bool TakeWorkingArrays(const CasterBounds& bounds);
  WalkResult RasteriseObjects(const Matrix4& worldToLight);
  WalkResult RasteriseModel(const ObjectRecord& object, const Matrix4& toLight);

  // The clip stages and the projection.
  void FeedStage(int stage, Vec3 point);
  void CloseContour();
  void Emit(Vec3 point);
  void AddEdge(float x0, float y0, float w0, float x1, float y1, float w1);
  WalkResult ScanEdges(int face);
  WalkResult PutDepth(int face, int32_t column, int32_t row, uint16_t depth);
  void MergeDepths();
  [[nodiscard]] bool Poll();

  ScanlineFrame& frame_;
  const ShadowFrameState& state_;
  RenderLight& light_;
  ShadowMapIndex map_;
  int faces_;
  int half_;
  int size_;
  bool wantsCatcherMap_ = false;
  int countdown_ = 0;
  int casterTotal_ = 0;  ///< For the host's progress; 0 when none is shown.

  FrameArena scratch_;
  std::span<ShadowTile*> tiles_;
  std::span<ShadowTile*> nearest_;
  std::span<Vec3> vertices_;
  std::span<uint16_t> corners_;
  std::span<uint16_t> contourLengths_;
  ShadowEdge* freeEdges_ = nullptr;
  ShadowEdge* pending_ = nullptr;
  ShadowEdge* pendingTail_ = nullptr;

  double scale_ = 0;      ///< S: texels per projected unit.
  double clipSlope_ = 1;  ///< k: the side planes are x = +-k z and y = +-k z.
  double depthScale_ = 1;
  bool farClip_ = false;
  double farDistance_ = 0;

  struct ClipStage {
    bool started = false;
    bool previousInside = false;
    Vec3 first;
    Vec3 previous;
  };
  static constexpr int kClipStages = 5;
  std::array<ClipStage, kClipStages> stages_{};
  struct OutputPoint {
    bool started = false;
    float x = 0, y = 0, w = 0;
    float firstX = 0, firstY = 0, firstW = 0;
  } output_;
};

bool ShadowMapBuilder::Poll() {
  if (--countdown_ >= 0) return false;
  countdown_ = kPollInterval;
  return PollAbortRequest();
}

ShadowBuild ShadowMapBuilder::Build() {
  const size_t tableSize = static_cast<size_t>(faces_) << state_.tableShift;
  Matrix4 lightMatrix = LightOrientation(light_);
  const double tangent = HalfWidthTangent(light_);
  const double usable =
      (size_ - 1) / 2.0 - ((1 << (state_.mapBits + state_.softnessExponent - 3)) / 256.0 + 1);
  scale_ = usable / tangent;
  clipSlope_ = ((size_ - 1) / 2.0) / scale_;

  // The host hears of the maps of a plain frame, not of those of nested passes.
  const RenderPasses& passes = GetRenderPasses();
  const bool plainFrame = !passes.environmentPass && !passes.mirrorRenderActive &&
                          passes.viewMode == ViewMode::PlainFrame;
  const bool showProgress = plainFrame && map_ == ShadowMapIndex::AllCasters;
  if (showProgress) ShowHostStatus(HostStatusCode::BuildingShadowMaps, {});

  tiles_ = frame_.arena.TakeArray<ShadowTile*>(tableSize);
  nearest_ = scratch_.TakeArray<ShadowTile*>(tableSize);
  if (tiles_.empty() || nearest_.empty()) {
    frame_.arena.RaiseOutOfMemory();
    return {ShadowBuildResult::OutOfMemory, false};
  }
  light_.shadowMaps.tiles[static_cast<size_t>(map_)] = tiles_;

  // The casters' extents set the depth range, and for a distant light the map's window.
  const bool distant = light_.type == RenderLightType::Distant;
  Matrix4 worldToLight = lightMatrix * frame_.view.worldToView;
  CasterBounds bounds;
  if (MeasureCasters(worldToLight, bounds) != WalkResult::Done) {
    return {ShadowBuildResult::Failed, false};
  }
  if (distant) bounds.extent.z = bounds.zMax - bounds.zMin;
  const double largest = std::max({bounds.extent.x, bounds.extent.y, bounds.extent.z});
  depthScale_ = largest > 0 ? 1 / (kExtentMargin * largest) : 1.0;
  if (distant && bounds.zMin <= bounds.zMax) {
    // The casters fill the map's window; depths start at 1 for the nearest.
    Matrix4 fit;
    fit(0, 0) = static_cast<float>(1 / (1 + bounds.extent.x));
    fit(1, 1) = static_cast<float>(1 / (1 + bounds.extent.y));
    fit(2, 3) = static_cast<float>(1 - bounds.zMin);
    lightMatrix = fit * lightMatrix;
    worldToLight = lightMatrix * frame_.view.worldToView;
  }
  if (light_.attenuates) {
    const Matrix4& view = frame_.view.worldToView;
    const Vec3 reach = view.TransformPoint(MakeVec3(0, 0, light_.attenuationDistance)) -
                       view.TransformPoint(Vec3{});
    farClip_ = true;
    farDistance_ = kFarClipMargin * Length(reach);
  }

  if (!TakeWorkingArrays(bounds)) {
    frame_.arena.RaiseOutOfMemory();
    return {ShadowBuildResult::OutOfMemory, false};
  }

  if (showProgress) {
    casterTotal_ = static_cast<int>(std::ranges::count_if(SceneTree(), [](ObjectId object) {
      const ObjectRecord& record = GetSceneObject(object);
      return record.IsVisible() && record.type == ObjectType::Mesh;
    }));
  }
  const WalkResult drawn = RasteriseObjects(worldToLight);
  if (casterTotal_ > 0) ShowHostProgress(HostProgressCode::Finished, {});
  if (drawn == WalkResult::OutOfMemory || frame_.OutOfMemory()) {
    frame_.arena.RaiseOutOfMemory();
    return {ShadowBuildResult::OutOfMemory, wantsCatcherMap_};
  }
  MergeDepths();
  lightMatrix(3, 0) = static_cast<float>(scale_);
  lightMatrix(3, 1) = static_cast<float>(1 / scale_);
  lightMatrix(3, 2) = 0;
  lightMatrix(3, 3) = 1;
  light_.shadowMaps.lightMatrix = lightMatrix;
  light_.shadowMaps.scale = static_cast<float>(scale_);
  light_.shadowMaps.depthScale = depthScale_;
  return {drawn == WalkResult::Done ? ShadowBuildResult::Done : ShadowBuildResult::Failed,
          wantsCatcherMap_};
}

bool ShadowMapBuilder::TakeWorkingArrays(const CasterBounds& bounds) {
  // Clipping adds corners: four edges for each corner of the largest group leave room.
  const size_t cornerRoom = static_cast<size_t>(bounds.largestCorners);
  const std::span<ShadowEdge> edges = scratch_.TakeArray<ShadowEdge>(4 * cornerRoom + 2);
  vertices_ = scratch_.TakeArray<Vec3>(static_cast<size_t>(std::max(bounds.largestVertices, 1)));
  corners_ = scratch_.TakeArray<uint16_t>(cornerRoom);
  contourLengths_ = scratch_.TakeArray<uint16_t>(static_cast<size_t>(bounds.largestContours));
  if (scratch_.OutOfMemory()) return false;
  for (ShadowEdge& edge : edges) {
    edge.next = freeEdges_;
    freeEdges_ = &edge;
  }
  return true;
}

WalkResult ShadowMapBuilder::MeasureCasters(const Matrix4& worldToLight, CasterBounds& bounds) {
  const bool distant = light_.type == RenderLightType::Distant;
  for (const ObjectId object : SceneTree()) {
    if (Poll()) return WalkResult::Failed;
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    if (!record) return WalkResult::Failed;
    if (!record->IsVisible() || record->type != ObjectType::Mesh) continue;
    const ModelId modelId = record->Model();
    std::optional<ModelRecord> model = ReadModel(modelId);
    if (!model) return WalkResult::Failed;
    if (!model->flags.Has(ModelFlag::BoundsValid)) {
      ComputeModelBounds(modelId);
      model = ReadModel(modelId);
      if (!model) return WalkResult::Failed;
    }
    bounds.largestVertices = std::max<int>(bounds.largestVertices, model->vertexCount);

    // The box as an interval under the object's matrix.
    const Matrix4 toLight = worldToLight * GetWorldMatrix(object);
    Vec3d low = toLight.GetTranslation().As<double>(), high = low;
    for (int axis = 0; axis < 3; ++axis) {
      for (int input = 0; input < 3; ++input) {
        const double e = toLight(axis, input);
        const double a = e * model->minimum[input], b = e * model->maximum[input];
        low[axis] += std::min(a, b);
        high[axis] += std::max(a, b);
      }
    }
    // A shadow catcher only takes shadows, so a distant light's window need not reach it: the
    // scene's floor, far wider than any caster, would spread the map over many units a texel. It
    // stays within the depth range, so that it lies behind a lone surface that shadows it.
    const bool catcher = model->flags.Has(ModelFlag::ShadowCatcher);
    if (!(distant && catcher)) {
      bounds.extent.x = std::max({bounds.extent.x, std::abs(low.x), std::abs(high.x)});
      bounds.extent.y = std::max({bounds.extent.y, std::abs(low.y), std::abs(high.y)});
    }
    if (distant) {
      bounds.zMin = std::min(bounds.zMin, low.z);
      bounds.zMax = std::max(bounds.zMax, high.z);
    } else {
      bounds.extent.z = std::max({bounds.extent.z, std::abs(low.z), std::abs(high.z)});
    }

    // The room for the largest contour group.
    if (model->polygonCount > bounds.largestContours ||
        model->cornerCount > bounds.largestCorners) {
      const MeshView mesh = ModelMesh(modelId);
      for (size_t p = 0; p < mesh.polygons.size();) {
        int contours = 0, corners = 0;
        do {
          corners += mesh.polygons[p].cornerCount;
          ++contours;
          ++p;
        } while (p < mesh.polygons.size() &&
                 mesh.polygons[p].flags.Has(PolygonFlag::FurtherContour));
        bounds.largestContours = std::max(bounds.largestContours, contours);
        bounds.largestCorners = std::max(bounds.largestCorners, corners);
      }
    }
  }
  return WalkResult::Done;
}

WalkResult ShadowMapBuilder::RasteriseObjects(const Matrix4& worldToLight) {
  int done = 0;
  for (const ObjectId object : SceneTree()) {
    const std::optional<ObjectRecord> record = ReadSceneObject(object);
    if (!record) return WalkResult::Failed;
    if (!record->IsVisible() || record->type != ObjectType::Mesh) continue;
    if (casterTotal_ > 0) {
      done = std::min(done + 1, casterTotal_);
      ShowHostProgress(HostProgressCode::BuildingShadowMap, {done * 100 / casterTotal_});
    }
    const WalkResult result = RasteriseModel(*record, worldToLight * GetWorldMatrix(object));
    if (result != WalkResult::Done) return result;
    if (PollAbortRequest()) return WalkResult::Failed;
  }
  return WalkResult::Done;
}

WalkResult ShadowMapBuilder::RasteriseModel(const ObjectRecord& object, const Matrix4& toLight) {
  const bool objectSeeThrough = object.colour.transparency > kSeeThroughTransparency;
  const ModelId modelId = object.Model();
  const std::optional<ModelRecord> model = ReadModel(modelId);
  if (!model) return WalkResult::Failed;
  const bool catcher = model->flags.Has(ModelFlag::ShadowCatcher);
  if (map_ == ShadowMapIndex::Catchers && !catcher) return WalkResult::Done;
  if (map_ == ShadowMapIndex::AllCasters && catcher) wantsCatcherMap_ = true;

  const MeshView mesh = ModelMesh(modelId);
  if (mesh.vertices.size() > vertices_.size()) return WalkResult::Failed;
  for (size_t v = 0; v < mesh.vertices.size(); ++v) {
    vertices_[v] = toLight.TransformPoint(mesh.vertices[v]);
  }

  size_t corner = 0;
  for (size_t p = 0; p < mesh.polygons.size();) {
    // One contour group: a polygon and its holes or extra outlines.
    const PolygonRecord& first = mesh.polygons[p];
    const bool seeThrough = first.flags.Has(PolygonFlag::OwnColour)
                                ? first.colour.transparency > kSeeThroughTransparency
                                : objectSeeThrough;
    size_t contours = 0, total = 0;
    bool readable = true;
    do {
      const size_t count = mesh.polygons[p].cornerCount;
      if (contours < contourLengths_.size())
        contourLengths_[contours] = static_cast<uint16_t>(count);
      for (size_t c = 0; c < count; ++c, ++corner) {
        if (corner >= mesh.corners.size() || total >= corners_.size()) {
          readable = false;
          continue;
        }
        const uint16_t vertex = mesh.corners[corner].vertex;
        if (vertex >= mesh.vertices.size()) readable = false;
        corners_[total++] = vertex;
      }
      ++contours;
      ++p;
    } while (p < mesh.polygons.size() && mesh.polygons[p].flags.Has(PolygonFlag::FurtherContour));
    if (!readable) return WalkResult::Failed;
    if (seeThrough || contours > contourLengths_.size()) continue;

    for (int face = 0; face < faces_; ++face) {
      size_t from = 0;
      for (size_t k = 0; k < contours; ++k) {
        const size_t length = contourLengths_[k];
        for (ClipStage& stage : stages_) stage.started = false;
        output_.started = false;
        for (size_t c = 0; c < length; ++c) {
          const Vec3 point = OnFace(vertices_[corners_[from + c]], face);
          if (light_.type == RenderLightType::Distant) {
            Emit(point);
          } else {
            FeedStage(0, point);
          }
        }
        CloseContour();
        from += length;
      }
      if (pending_) {
        const WalkResult scanned = ScanEdges(face);
        if (scanned != WalkResult::Done) return scanned;
      }
    }
  }
  return WalkResult::Done;
}

void ShadowMapBuilder::FeedStage(int firstStage, Vec3 firstPoint) {
  // A point can pass on two (a crossing, then itself) at each stage. Pending points wait on a small
  // stack, pushed in reverse so that each point's consequences come before the next point's.
  struct Pending {
    int stage;
    Vec3 point;
  };
  std::array<Pending, 2 * kClipStages + 2> pending;
  size_t count = 0;
  pending[count++] = {firstStage, firstPoint};
  const double k = clipSlope_;
  const int lastStage = farClip_ ? 4 : 3;
  while (count > 0) {
    const auto [index, p] = pending[--count];
    if (index > lastStage) {
      Emit(p);
      continue;
    }
    // Inside where the value is not negative.
    const auto value = [&](Vec3 v) -> double {
      switch (index) {
        case 0:
          return v.x + k * v.z;
        case 1:
          return k * v.z - v.y;
        case 2:
          return k * v.z - v.x;
        case 3:
          return v.y + k * v.z;
        default:
          return farDistance_ - v.z;
      }
    };
    ClipStage& stage = stages_[static_cast<size_t>(index)];
    const double here = value(p);
    const bool inside = here >= 0;
    if (!stage.started) {
      stage = {.started = true, .previousInside = inside, .first = p, .previous = p};
      continue;
    }
    const bool crosses = inside != stage.previousInside;
    Vec3 crossing;
    if (crosses) {
      const double t = here / (here - value(stage.previous));
      const Vec3d a = stage.previous.As<double>(), b = p.As<double>();
      Vec3d c = a * t + b * (1 - t);
      switch (index) {
        case 0:
          c.x = -k * c.z;
          break;
        case 1:
          c.y = k * c.z;
          break;
        case 2:
          c.x = k * c.z;
          break;
        case 3:
          c.y = -k * c.z;
          break;
        default:
          c.z = farDistance_;
          break;
      }
      crossing = c.As<float>();
    }
    stage.previous = p;
    stage.previousInside = inside;
    if (inside) pending[count++] = {index + 1, p};
    if (crosses) pending[count++] = {index + 1, crossing};
  }
}

void ShadowMapBuilder::CloseContour() {
  for (int index = 0; index < kClipStages; ++index) {
    const ClipStage& stage = stages_[static_cast<size_t>(index)];
    if (stage.started) FeedStage(index, stage.first);
  }
  if (output_.started) {
    AddEdge(output_.firstX, output_.firstY, output_.firstW, output_.x, output_.y, output_.w);
  }
}

void ShadowMapBuilder::Emit(Vec3 p) {
  // Distant lights project in parallel; the others divide by the depth along the face's axis.
  float x, y, w;
  if (light_.type == RenderLightType::Distant) {
    w = p.z;
    x = static_cast<float>(p.x * scale_ + half_);
    y = static_cast<float>(p.y * scale_ + half_);
  } else {
    const double inverse = p.z > kNearestLightZ ? 1 / double{p.z} : kNearestDepthTerm;
    w = static_cast<float>(inverse);
    x = static_cast<float>(p.x * scale_ * inverse + half_);
    y = static_cast<float>(p.y * scale_ * inverse + half_);
  }
  if (output_.started) {
    AddEdge(x, y, w, output_.x, output_.y, output_.w);
  } else {
    output_.started = true;
    output_.firstX = x;
    output_.firstY = y;
    output_.firstW = w;
  }
  output_.x = x;
  output_.y = y;
  output_.w = w;
}

void ShadowMapBuilder::AddEdge(float x0, float y0, float w0, float x1, float y1, float w1) {
  int32_t line0 = Truncate(y0), line1 = Truncate(y1);
  if (line0 == line1) return;
  if (line0 > line1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(w0, w1);
    std::swap(line0, line1);
  }
  // Only the lines inside the map are drawn: the rest of the edge is cut off here, so that a
  // point projected far off the map costs no lines.
  const int32_t firstLine = std::max(line0, 0);
  const int32_t endLine = std::min(line1, size_);
  if (firstLine >= endLine) return;
  // Without a free edge the edge is lost and the map left incomplete.
  ShadowEdge* edge = freeEdges_;
  if (!edge) return;
  freeEdges_ = edge->next;
  const double height = double{y1} - y0;
  const double dx = (double{x1} - x0) / height, dw = (double{w1} - w0) / height;
  const double skipped = static_cast<double>(int64_t{firstLine} - line0);
  *edge = {.x = static_cast<float>(x0 + dx * skipped),
           .dx = static_cast<float>(dx),
           .w = static_cast<float>(w0 + dw * skipped),
           .dw = static_cast<float>(dw),
           .startLine = firstLine,
           .lines = endLine - firstLine};
  // Sorted by start line, after the edges that start on the same line. Edges mostly come in order,
  // so the tail is tried first.
  if (!pending_ || pendingTail_->startLine <= edge->startLine) {
    (pending_ ? pendingTail_->next : pending_) = edge;
    pendingTail_ = edge;
    return;
  }
  ShadowEdge** link = &pending_;
  while ((*link)->startLine <= edge->startLine) link = &(*link)->next;
  edge->next = *link;
  *link = edge;
}

WalkResult ShadowMapBuilder::ScanEdges(int face) {
  const bool distant = light_.type == RenderLightType::Distant;
  ShadowEdge* active = nullptr;
  WalkResult result = WalkResult::Done;
  for (int32_t line = pending_->startLine; pending_ || active; ++line) {
    if (Poll()) {
      result = WalkResult::Failed;
      break;
    }
    // Re-sort by x; an edge moves only past edges with a greater x.
    ShadowEdge* sorted = nullptr;
    while (active) {
      ShadowEdge* edge = active;
      active = edge->next;
      ShadowEdge** link = &sorted;
      while (*link && (*link)->x <= edge->x) link = &(*link)->next;
      edge->next = *link;
      *link = edge;
    }
    active = sorted;
    // The edges that start here join at their x.
    while (pending_ && pending_->startLine == line) {
      ShadowEdge* edge = pending_;
      pending_ = edge->next;
      ShadowEdge** link = &active;
      while (*link && (*link)->x <= edge->x) link = &(*link)->next;
      edge->next = *link;
      *link = edge;
    }
    if (!pending_) pendingTail_ = nullptr;

    // Spans between pairs of edges.
    for (ShadowEdge* left = active; left; left = left->next->next) {
      const ShadowEdge* right = left->next;
      if (!right) {
        result = WalkResult::Failed;
        break;
      }
      // The columns inside the map; the depth term starts at the span's own first column.
      const int32_t from = Truncate(left->x + 0.5);
      const int32_t first = std::max(from, 0);
      const int32_t last = std::min(Truncate(right->x - 0.5), size_ - 1);
      const double span = double{right->x} - left->x;
      const double step = span != 0 ? (double{right->w} - left->w) / span : 0;
      double w = left->w + step * static_cast<double>(int64_t{first} - from);
      for (int32_t column = first; column <= last; ++column, w += step) {
        const double fraction = std::min(distant ? depthScale_ * w : depthScale_ / w, 1.0);
        const auto depth = static_cast<uint16_t>(std::clamp(Truncate(fraction * 65535), 0, 65535));
        const WalkResult put = PutDepth(face, column, line, depth);
        if (put != WalkResult::Done) return put;
      }
    }
    if (result != WalkResult::Done) break;

    // Step the edges; those that end here go back to the free list.
    for (ShadowEdge** link = &active; *link;) {
      ShadowEdge* edge = *link;
      if (edge->lines < 2) {
        *link = edge->next;
        edge->next = freeEdges_;
        freeEdges_ = edge;
        continue;
      }
      --edge->lines;
      edge->x += edge->dx;
      edge->w += edge->dw;
      link = &edge->next;
    }
  }
  // After a failure the rest go back unused.
  for (ShadowEdge* list : {active, pending_}) {
    while (list) {
      ShadowEdge* edge = list;
      list = edge->next;
      edge->next = freeEdges_;
      freeEdges_ = edge;
    }
  }
  pending_ = pendingTail_ = nullptr;
  return result;
}

WalkResult ShadowMapBuilder::PutDepth(int face, int32_t column, int32_t row, uint16_t depth) {
  // Clipping keeps every span inside the map; rounding at its very edge drops the texel.
  if (column < 0 || row < 0 || column >= size_ || row >= size_) return WalkResult::Done;
  const size_t index = (static_cast<size_t>(face) << state_.tableShift) +
                       (static_cast<size_t>(row >> kShadowTileBits) << state_.tileShift) +
                       static_cast<size_t>(column >> kShadowTileBits);
  ShadowTile*& tile = tiles_[index];
  ShadowTile*& nearestTile = nearest_[index];
  if (!tile) {
    tile = frame_.arena.Take<ShadowTile>();
    if (!tile) return WalkResult::OutOfMemory;
    tile->depth.fill(kNoShadowDepth);
  }
  if (!nearestTile) {
    nearestTile = scratch_.Take<ShadowTile>();
    if (!nearestTile) return WalkResult::OutOfMemory;
    nearestTile->depth.fill(kNoShadowDepth);
  }
  const size_t word = static_cast<size_t>(row & (kShadowTileSide - 1)) * kShadowTileSide +
                      static_cast<size_t>(column & (kShadowTileSide - 1));
  uint16_t& nearest = nearestTile->depth[word];
  uint16_t& second = tile->depth[word];
  if (nearest == kNoShadowDepth) {
    nearest = depth;
  } else if (depth + kSecondDepthSeparation < nearest) {
    second = nearest;
    nearest = depth;
  } else if (depth < nearest) {
    nearest = depth;
  } else if (depth < second) {
    second = depth;
  }
  return WalkResult::Done;
}

void ShadowMapBuilder::MergeDepths() {
  for (size_t index = 0; index < tiles_.size(); ++index) {
    ShadowTile* tile = tiles_[index];
    if (!tile) continue;
    const ShadowTile* nearestTile = nearest_[index];
    bool holdsDepth = false;
    for (size_t word = 0; word < tile->depth.size(); ++word) {
      uint16_t& second = tile->depth[word];
      if (second == kNoShadowDepth) continue;
      second = static_cast<uint16_t>((uint32_t{second} + nearestTile->depth[word]) >> 1);
      holdsDepth = true;
    }
    // Where nothing lies behind the nearest caster nothing is shadowed: the test needs no tile.
    if (!holdsDepth) {
      frame_.arena.Give(tile);
      tiles_[index] = nullptr;
    }
  }
}

/// Where a point falls in one of the light's maps.
struct MapPosition {
  int face = 0;
  double u = 0, v = 0;  ///< Projected light space.
  double depth = 0;     ///< Fraction of the depth range.
};

std::optional<MapPosition> PositionInMap(const RenderLight& light, Vec3 eyePoint) {
  const LightShadowMaps& maps = light.shadowMaps;
  if (light.type == RenderLightType::Point) {
    const Vec3d q = (eyePoint - light.position).As<double>();
    const Vec3d a{std::abs(q.x), std::abs(q.y), std::abs(q.z)};
    if (a.x > a.y && a.x > a.z) {
      if (a.x <= kDegenerateTestAxis) return std::nullopt;
      return MapPosition{q.x < 0 ? 5 : 4, q.z / a.x, q.y / a.x, maps.depthScale * a.x};
    }
    if (a.y >= a.x && a.y > a.z) {
      if (a.y <= kDegenerateTestAxis) return std::nullopt;
      return MapPosition{q.y < 0 ? 3 : 2, q.x / a.y, q.z / a.y, maps.depthScale * a.y};
    }
    if (a.z <= kDegenerateTestAxis) return std::nullopt;
    return MapPosition{q.z < 0 ? 1 : 0, q.x / a.z, q.y / a.z, maps.depthScale * a.z};
  }
  const Vec3d p = maps.lightMatrix.TransformPoint(eyePoint.As<double>());
  if (light.type == RenderLightType::Distant) {
    return MapPosition{0, p.x, p.y, maps.depthScale * p.z};
  }
  if (p.z <= kDegenerateTestAxis || light.coneTanSquared * p.z * p.z < p.x * p.x + p.y * p.y) {
    return std::nullopt;
  }
  return MapPosition{0, p.x / p.z, p.y / p.z, maps.depthScale * p.z};
}

int TestMap(const ShadowFrameState& state, const RenderLight& light,
            std::span<ShadowTile* const> tiles, Vec3 eyePoint, int32_t pixelColumn,
            int32_t pixelLine) {
  const std::optional<MapPosition> at = PositionInMap(light, eyePoint);
  if (!at) return 255;
  const int b = state.mapBits;
  const int n = state.sampleExponent;
  const int s = state.softnessExponent;
  const double half = 1 << (b - 1);
  const double scale = light.shadowMaps.scale;
  // The window in 1/256 texels. Far outside the map every sample is an edge texel.
  const double limit = static_cast<double>(1 << b) * 256 * 2;
  const int64_t iu = Truncate<int64_t>(std::clamp((half + scale * at->u) * 256, -limit, limit));
  const int64_t iv = Truncate<int64_t>(std::clamp((half + scale * at->v) * 256, -limit, limit));
  const int64_t reach = int64_t{1} << (b + s - 3);
  const int64_t step = int64_t{1} << (b + s - n - 1);
  const auto jitterMask = static_cast<uint32_t>(step - 1);
  const auto mod512 = [](int64_t value) {
    return static_cast<size_t>(((value % 512) + 512) % 512);
  };
  size_t rowCursor = mod512(55 * int64_t{pixelColumn} + 157 * int64_t{pixelLine});
  size_t columnCursor = 256 + mod512(163 * int64_t{pixelColumn} + 43 * int64_t{pixelLine});

  const int32_t mask = static_cast<int32_t>(state.texelMask);
  const auto texel = [mask](int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value >> 8, 0, mask));
  };
  // Compared signed: a depth in front of the nearest caster is lit, and no depth never shadows.
  const int64_t tested = int64_t{Truncate(at->depth * 65535)} - state.depthBias;
  const size_t faceBase = static_cast<size_t>(at->face) << state.tableShift;
  int lit = 0;
  for (int64_t vr = iv - reach + step / 2; vr < iv + reach; vr += step) {
    for (int64_t uc = iu - reach + step / 2; uc < iu + reach; uc += step) {
      const int32_t row = texel(vr + (kJitterTable[rowCursor++] & jitterMask));
      const int32_t column = texel(uc + (kJitterTable[columnCursor++] & jitterMask));
      const ShadowTile* tile =
          tiles[faceBase + (static_cast<size_t>(row >> kShadowTileBits) << state.tileShift) +
                static_cast<size_t>(column >> kShadowTileBits)];
      if (!tile) {
        ++lit;
        continue;
      }
      const uint16_t word =
          tile->depth[static_cast<size_t>(row & (kShadowTileSide - 1)) * kShadowTileSide +
                      static_cast<size_t>(column & (kShadowTileSide - 1))];
      if (word == kNoShadowDepth || int64_t{word} >= tested) ++lit;
    }
  }
  return (lit * 255) >> (2 * (n - 1));
}

}  // namespace

std::span<const uint32_t, kShadowJitterWords> ShadowJitterTable() { return kJitterTable; }

void PrepareShadowFrame(ScanlineFrame& frame) {
  ShadowFrameState& state = frame.shadow;
  state = {};
  // Mirror pictures and environment faces take no catchers' maps, and draw catchers as surfaces.
  const RenderPasses& passes = GetRenderPasses();
  state.secondMapsAllowed =
      !passes.environmentPass && !passes.mirrorPass && !passes.mirrorRenderActive;
  const SceneShadowSettings& settings = RenderSettings().shadows;
  if (!settings.enabled || !frame.switches.aBuffer) return;

  // The map's resolution follows the frame's larger side, scaled by the scene's size bits.
  const int sizeBits = std::clamp(settings.mapSizeBits, 9, kMaxSizeBits);
  const View& view = frame.view;
  const bool framed = view.frameSize.width > 0 && view.frameSize.height > 0;
  const int64_t side = framed ? std::max(view.frameSize.width, view.frameSize.height)
                              : std::max(view.viewport.Width(), view.viewport.Height());
  const int64_t measure = side << (sizeBits - 9);
  const int b = measure < kSmallMapFrame ? 9 : measure < kMediumMapFrame ? 10 : 11;
  state.active = true;
  state.mapBits = b;
  state.texelMask = (1u << b) - 1;
  state.tileShift = b - kShadowTileBits;
  state.tableShift = 2 * (b - kShadowTileBits);
  state.sampleExponent = std::clamp(settings.sampleExponent, 1, kMaxSampleExponent);
  state.softnessExponent = std::clamp(settings.softnessExponent, 0, kMaxSoftnessExponent);
  state.depthBias = Truncate(settings.depthBias * 4.0);
}

ShadowBuild BuildShadowMap(ScanlineFrame& frame, RenderLight& light, ShadowMapIndex map) {
  light.shadowMaps.tiles[static_cast<size_t>(map)] = {};
  if (map == ShadowMapIndex::AllCasters) light.shadowMaps.tiles[1] = {};
  if (!frame.shadow.active || light.type == RenderLightType::Ambient) return {};
  ShadowMapBuilder builder(frame, light, map);
  ShadowBuild build = builder.Build();
  build.workingBytes = builder.WorkingBytes();
  if (build.result != ShadowBuildResult::Done)
    light.shadowMaps.tiles[static_cast<size_t>(map)] = {};
  return build;
}

int ShadowTest(const ScanlineFrame& frame, const RenderLight& light, Vec3 eyePoint,
               int32_t pixelColumn, int32_t pixelLine) {
  const LightShadowMaps& maps = light.shadowMaps;
  if (!frame.shadow.active || maps.tiles[0].empty()) return 255;
  const int all = TestMap(frame.shadow, light, maps.tiles[0], eyePoint, pixelColumn, pixelLine);
  if (all == 255 || maps.tiles[1].empty()) return all;
  // What the catchers alone shadow is given back: catchers take shadows but do not cast them on
  // each other. A point that the catchers shadow more than all casters do is only lit.
  const int catchers =
      TestMap(frame.shadow, light, maps.tiles[1], eyePoint, pixelColumn, pixelLine);
  return std::clamp(all - catchers + 255, 0, 255);
}

}  // namespace loomcast
