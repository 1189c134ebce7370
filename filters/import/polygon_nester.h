// Turns flat contours into one mesh: it sorts them into outer contours, holes and islands, orients
// them and writes them through the model builder.
//
// Contours are begun one after the other; the one begun last is the head, and the walks go from
// the head. Points are in world space, with y pointing up, and only x and y decide containment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/record_pool.h"
#include "engine/core/vector.h"
#include "engine/scene/colour.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class NesterStatus {
  Done = 0,
  BuildFailed = 1,  ///< The model builder refused, or a model would pass its limits.
  OutOfMemory = 2,  ///< A contour, or the model builder, could not get the memory it needed.
  NoContour = 9,    ///< Or an index past the contour's points.
};

struct NestedContour {
  /// How far below a test point's y an edge end that lies exactly on it is moved.
  static constexpr float kTolerance = 0.01f;

  /// Grown one point at a time, so that a picture too large for memory fails cleanly.
  RecordPool<Vec3> points;
  bool hole = false;
  bool placed = false;

  /// Whether `point` lies inside, by the even-odd rule over its edges, the last joined to the
  /// first.
  bool Contains(Vec3 point) const;
};

/// How a nester's contours become models.
enum class ModelSplit {
  OneModel,         ///< Every contour in one model.
  ModelPerOutline,  ///< A model for each contour that is not a hole, with the holes after it.
};

class PolygonNester {
 public:
  /// The most points that simplifying keeps of a contour.
  static constexpr int kMaxSimplifiedPoints = 768;

  void SetObjectColour(SceneColour colour) { objectColour_ = colour; }

  /// A new, empty head contour.
  [[nodiscard]] NesterStatus BeginContour();
  /// Appended to the head contour; `OutOfMemory` leaves the contour as it was.
  [[nodiscard]] NesterStatus AddPoint(Vec3 point);
  void RemoveContour();
  void Clear() { contours_.clear(); }

  int ContourCount() const { return static_cast<int>(contours_.size()); }
  /// Of the head contour.
  std::optional<Vec3> GetPoint(int index) const;
  /// Of contour `index`, counted from the head; none when there is none.
  std::optional<std::vector<Vec3>> CopyContour(int index) const;
  /// Whether some contour has a point within `tolerance` of it in each of x, y and z.
  bool ContainsPoint(Vec3 point, float tolerance) const;
  /// The contours from the head, as nesting leaves them.
  const std::vector<NestedContour>& Contours() const { return contours_; }

  /// Orders the contours as outer contours, each followed by what lies inside it, and orients
  /// them: outer contours and islands clockwise, holes anticlockwise.
  void Nest();

  /// Nests, then writes the contours of more than two points as models of `kind`. Each commit makes
  /// the new object current. In `ModelPerOutline` the objects are grouped, and the group is left
  /// current.
  [[nodiscard]] NesterStatus BuildModel(uint8_t kind, ModelSplit split);

  /// Thins every closed contour. False when one is not closed, cannot be brought down to
  /// `kMaxSimplifiedPoints` or cannot get the memory for its thinned points; that one stays as it
  /// was.
  [[nodiscard]] bool SimplifyAll();

 private:
  struct ModelRun {
    size_t first = 0;
    size_t end = 0;
  };

  [[nodiscard]] bool Simplify(NestedContour& contour);
  std::vector<ModelRun> SplitIntoModels(const std::vector<size_t>& built, ModelSplit split) const;
  [[nodiscard]] std::optional<ObjectId> WriteModel(uint8_t kind, std::span<const size_t> contours);

  std::vector<NestedContour> contours_;
  std::optional<SceneColour> objectColour_;
};

/// The deviation that simplifying allows at first, in world units. Simplifying raises it, for good,
/// when a contour keeps too many points; `ResetSimplifyThreshold` puts it back.
float SimplifyThreshold();
void ResetSimplifyThreshold();

}  // namespace loomcast
