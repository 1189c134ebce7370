#include "filters/import/polygon_nester.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "engine/core/geometry.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "filters/import/import_grouping.h"

namespace loomcast {
namespace {

constexpr float kInitialThreshold = 1.0f;
constexpr float kThresholdStep = 0.2f;
constexpr float kMaxThreshold = 2.1f;
/// A contour is closed when its ends lie this close in x and in y.
constexpr float kClosedGap = 3.0f;
/// The bound on the summed deviations of a run grows by this for every eight points.
constexpr double kSummedDeviationStep = 90.0 * 0.01;

float threshold = kInitialThreshold;

/// Whether the edge from `u` to `v` crosses the horizontal ray to the right of `point`.
bool EdgeCrossesRay(Vec3 u, Vec3 v, Vec3 point, float tolerance) {
  if (u.y == point.y) u.y += tolerance;
  if (v.y == point.y) v.y += tolerance;
  if ((u.y > point.y) == (v.y > point.y)) return false;
  const double x = u.x + (double(point.y) - u.y) * (double(v.x) - u.x) / (double(v.y) - u.y);
  return x > point.x;
}

/// Points 1 to the last are reversed; point 0 stays first.
void Reorient(NestedContour& contour, bool clockwise) {
  RecordPool<Vec3>& points = contour.points;
  if (points.size() > 2 && IsPolygonXYClockwise(points) != clockwise) {
    std::reverse(points.begin() + 1, points.end());
  }
}

/// The mean squared distance of the points from `first` up to `end` (wrapping past the last) from
/// the line through `p` and `q`. Vertical and horizontal lines measure along one axis.
double FitError(std::span<const Vec3> points, size_t first, size_t end, Vec3 p, Vec3 q) {
  double sum = 0;
  int count = 0;
  const double dx = double(q.x) - p.x;
  const double dy = double(q.y) - p.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  for (size_t i = first; i != end; i = (i + 1) % points.size()) {
    const Vec3 s = points[i];
    double distance;
    if (dy == 0) {
      distance = double(s.y) - p.y;
    } else if (dx == 0) {
      distance = double(s.x) - p.x;
    } else {
      distance = (dx * (double(p.y) - s.y) - dy * (double(p.x) - s.x)) / length;
    }
    sum += distance * distance;
    ++count;
    if (count > static_cast<int>(points.size())) break;
  }
  return count == 0 ? 0 : sum / count;
}

/// Moves each kept point, but the last source point, by up to one unit in x and y where that
/// fits the source points on both sides better.
void SmoothVertices(std::span<const Vec3> source, std::span<const size_t> keptIndex,
                    std::span<Vec3> kept) {
  for (size_t k = 0; k < kept.size(); ++k) {
    if (keptIndex[k] == source.size() - 1) continue;
    const size_t before = k == 0 ? kept.size() - 1 : k - 1;
    const size_t after = (k + 1) % kept.size();
    Vec3 best = kept[k];
    double bestError = 0;
    bool first = true;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Vec3 trial{kept[k].x + dx, kept[k].y + dy, kept[k].z};
        const double error =
            FitError(source, keptIndex[before], keptIndex[k], kept[before], trial) +
            FitError(source, keptIndex[k], keptIndex[after], trial, kept[after]);
        if (first || error < bestError) {
          best = trial;
          bestError = error;
          first = false;
        }
      }
    }
    kept[k] = best;
  }
}

/// The indices of the points that a pass at the present threshold keeps. False when they do not
/// fit in memory.
[[nodiscard]] bool KeptPoints(std::span<const Vec3> points, RecordPool<size_t>& kept) {
  kept.Truncate(0);
  if (!kept.Append(size_t{0})) return false;
  size_t anchor = 0;
  size_t run = 2;
  // The deviations summed over every length the run has been tried at since its anchor.
  double sumX = 0;
  double sumY = 0;
  while (anchor + run < points.size()) {
    const Vec3 a = points[anchor];
    const Vec3 end = points[anchor + run];
    const double stepX = (double(end.x) - a.x) / run;
    const double stepY = (double(end.y) - a.y) / run;
    bool cut = false;
    for (size_t j = 1; j < run && !cut; ++j) {
      const double ex = j * stepX - (double(points[anchor + j].x) - a.x);
      const double ey = j * stepY - (double(points[anchor + j].y) - a.y);
      sumX += ex;
      sumY += ey;
      cut = std::abs(ex) > threshold || std::abs(ey) > threshold ||
            std::abs(sumX) + std::abs(sumY) > (double(j / 8) + 1) * kSummedDeviationStep;
    }
    if (cut) {
      anchor += run - 1;
      if (!kept.Append(anchor)) return false;
      run = 2;
      sumX = sumY = 0;
    } else {
      ++run;
    }
  }
  return points.size() - 1 - anchor <= 2 || kept.Append(points.size() - 1);
}

}  // namespace

float SimplifyThreshold() { return threshold; }
void ResetSimplifyThreshold() { threshold = kInitialThreshold; }

bool NestedContour::Contains(Vec3 point) const {
  bool inside = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3 next = points[(i + 1) % points.size()];
    if (EdgeCrossesRay(points[i], next, point, kTolerance)) inside = !inside;
  }
  return inside;
}

NesterStatus PolygonNester::BeginContour() {
  contours_.insert(contours_.begin(), NestedContour{});
  return NesterStatus::Done;
}

NesterStatus PolygonNester::AddPoint(Vec3 point) {
  if (contours_.empty()) return NesterStatus::NoContour;
  return contours_.front().points.Append(point) ? NesterStatus::Done : NesterStatus::OutOfMemory;
}

void PolygonNester::RemoveContour() {
  if (!contours_.empty()) contours_.erase(contours_.begin());
}

std::optional<Vec3> PolygonNester::GetPoint(int index) const {
  if (contours_.empty() || index < 0 || index >= static_cast<int>(contours_[0].points.size())) {
    return std::nullopt;
  }
  return contours_[0].points[index];
}

std::optional<std::vector<Vec3>> PolygonNester::CopyContour(int index) const {
  if (index < 0 || index >= ContourCount()) return std::nullopt;
  const RecordPool<Vec3>& points = contours_[index].points;
  return std::vector<Vec3>(points.begin(), points.end());
}

bool PolygonNester::ContainsPoint(Vec3 point, float tolerance) const {
  return std::ranges::any_of(contours_, [&](const NestedContour& contour) {
    return std::ranges::any_of(contour.points, [&](Vec3 p) {
      return std::abs(p.x - point.x) <= tolerance && std::abs(p.y - point.y) <= tolerance &&
             std::abs(p.z - point.z) <= tolerance;
    });
  });
}

void PolygonNester::Nest() {
  const auto firstInside = [](const NestedContour& point, const NestedContour& within) {
    return !point.points.empty() && within.Contains(point.points[0]);
  };

  // Outer contours are those that no other contour contains.
  std::vector<NestedContour*> outer;
  std::vector<NestedContour*> inner;
  for (NestedContour& contour : contours_) {
    contour.placed = false;
    bool contained = false;
    for (auto it = outer.begin(); it != outer.end();) {
      if (firstInside(contour, **it)) {
        contained = true;
        break;
      }
      if (firstInside(**it, contour)) {
        inner.push_back(*it);
        it = outer.erase(it);
      } else {
        ++it;
      }
    }
    (contained ? inner : outer).push_back(&contour);
  }

  // Containers before what they contain. Depth, unlike pairwise exchanges, is a total order even
  // for two contours that hold each other's first points.
  std::vector<int> depth(contours_.size());
  const auto indexOf = [&](const NestedContour* c) { return c - contours_.data(); };
  for (NestedContour* contour : inner) {
    depth[indexOf(contour)] =
        static_cast<int>(std::ranges::count_if(contours_, [&](const NestedContour& other) {
          return &other != contour && firstInside(*contour, other);
        }));
  }
  std::ranges::stable_sort(inner, {}, [&](const NestedContour* c) { return depth[indexOf(c)]; });

  // Each outer contour, then what lies inside it; the parity of the containers makes a hole. The
  // order is settled on the contours where they lie, and only then are they moved into it.
  std::vector<NestedContour*> order;
  order.reserve(contours_.size());
  for (NestedContour* contour : outer) {
    contour->hole = false;
    Reorient(*contour, true);
    order.push_back(contour);
    for (NestedContour* candidate : inner) {
      if (candidate->placed || !firstInside(*candidate, *contour)) continue;
      bool hole = true;
      for (const NestedContour* before : inner) {
        if (before == candidate) break;
        if (firstInside(*candidate, *before)) hole = !hole;
      }
      candidate->placed = true;
      candidate->hole = hole;
      Reorient(*candidate, !hole);
      order.push_back(candidate);
    }
  }
  std::vector<NestedContour> nested;
  nested.reserve(order.size());
  for (NestedContour* contour : order) nested.push_back(std::move(*contour));
  contours_ = std::move(nested);
}

std::vector<PolygonNester::ModelRun> PolygonNester::SplitIntoModels(
    const std::vector<size_t>& built, ModelSplit split) const {
  std::vector<ModelRun> runs;
  for (size_t i = 0; i < built.size(); ++i) {
    const bool starts =
        runs.empty() || (split == ModelSplit::ModelPerOutline && !contours_[built[i]].hole);
    if (starts) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  return runs;
}

std::optional<ObjectId> PolygonNester::WriteModel(uint8_t kind, std::span<const size_t> contours) {
  MeshSize size;
  for (size_t index : contours) {
    const auto count = static_cast<int>(contours_[index].points.size());
    size.polygons += 1;
    size.corners += count;
    size.vertices += count;
  }
  if (size.polygons > kBuildCapacity.polygons || size.corners > kBuildCapacity.corners ||
      size.vertices > kBuildCapacity.vertices) {
    return std::nullopt;
  }
  if (!BeginModelBuild()) return std::nullopt;

  int vertex = 0;
  int polygon = 0;
  for (size_t index : contours) {
    const NestedContour& contour = contours_[index];
    for (Vec3 point : contour.points) {
      if (!WriteVertex(kScratchModel, vertex, point) ||
          !WriteCorner(kScratchModel, vertex, {.vertex = static_cast<uint16_t>(vertex)})) {
        EndModelBuild();
        return std::nullopt;
      }
      ++vertex;
    }
    PolygonRecord record{.cornerCount = static_cast<uint16_t>(contour.points.size())};
    record.flags.Set(contour.hole ? PolygonFlag::FurtherContour : PolygonFlag::ReversedWinding);
    if (!WritePolygon(kScratchModel, polygon++, record)) {
      EndModelBuild();
      return std::nullopt;
    }
  }

  // The commit places the runs in the pools; the record only gives their sizes.
  ModelRecord& model = GetModel(kScratchModel);
  model.polygonCount = static_cast<uint16_t>(size.polygons);
  model.cornerCount = static_cast<uint16_t>(size.corners);
  model.vertexCount = static_cast<uint16_t>(size.vertices);
  model.materialSlotCount = 0;
  model.modelSlotCount = 0;
  model.textureCoordCount = 0;
  model.firstMaterialSlot = ModelRecord::kNoSlot;
  model.kind = kind;
  model.flags = {};
  const std::optional<BuiltModel> built = CommitModelBuild();
  if (!built) return std::nullopt;
  SetCurrentObject(built->object);
  ComputeModelBounds(built->model);
  if (objectColour_) GetSceneObject(built->object).colour = *objectColour_;
  return built->object;
}

NesterStatus PolygonNester::BuildModel(uint8_t kind, ModelSplit split) {
  Nest();
  if (contours_.empty()) return NesterStatus::NoContour;

  std::vector<size_t> built;
  for (size_t i = 0; i < contours_.size(); ++i) {
    if (contours_[i].points.size() > 2) built.push_back(i);
  }

  ObjectId group;
  NesterStatus status = NesterStatus::Done;
  for (const ModelRun& run : SplitIntoModels(built, split)) {
    const std::optional<ObjectId> object =
        WriteModel(kind, std::span(built).subspan(run.first, run.end - run.first));
    if (!object) {
      // Running short of memory raises the stop flag; building on would only fail again.
      if (EngineStopFlag::IsRaised()) return NesterStatus::OutOfMemory;
      status = NesterStatus::BuildFailed;
      continue;
    }
    if (split == ModelSplit::ModelPerOutline) group = AddToImportGroup(group, *object);
  }
  if (group) SetCurrentObject(group);
  return status;
}

bool PolygonNester::SimplifyAll() {
  bool allDone = true;
  for (NestedContour& contour : contours_) allDone = Simplify(contour) && allDone;
  return allDone;
}

bool PolygonNester::Simplify(NestedContour& contour) {
  const std::span<const Vec3> points = contour.points;
  if (points.size() < 2) return false;
  if (std::abs(points.front().x - points.back().x) > kClosedGap ||
      std::abs(points.front().y - points.back().y) > kClosedGap) {
    return false;
  }
  RecordPool<size_t> keptIndex;
  if (!KeptPoints(points, keptIndex)) return false;
  while (keptIndex.size() > kMaxSimplifiedPoints) {
    threshold += kThresholdStep;
    if (threshold > kMaxThreshold || !KeptPoints(points, keptIndex)) return false;
  }
  RecordPool<Vec3> kept;
  if (!kept.Resize(keptIndex.size())) return false;
  std::ranges::transform(keptIndex, kept.begin(), [&](size_t i) { return points[i]; });
  SmoothVertices(points, keptIndex, kept);
  SmoothVertices(points, keptIndex, kept);
  contour.points = std::move(kept);
  return true;
}

}  // namespace loomcast
