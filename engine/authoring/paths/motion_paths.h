// The motion paths of the authoring views: for chosen objects, the track of a reference point
// through every frame of the script, with a tick where one of the object's intervals ends.
//
// A trace poses the object and its ancestors frame by frame on the scene, which it leaves as it
// found it. The points are kept per object and view, as screen pixels of that view, so that a path
// can be taken away again without redrawing the views: erasing draws the stored points in the
// background colour. In the three-view layout each path is traced once and drawn in all three
// views. While a render device is enabled it receives the world points instead, and nothing is
// drawn here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/authoring/view_canvas.h"
#include "engine/core/flags.h"
#include "engine/core/stop_flag.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

enum class PathPointFlag : uint32_t {
  Ordinary = 0x01,
  Key = 0x02,    ///< An interval of the object ends here: drawn with a tick.
  PenUp = 0x04,  ///< A new stroke starts here.
};
using PathPointFlags = Flags<PathPointFlag>;

struct PathPoint {
  Vec2 screen;      ///< In the view's screen pixels, y up.
  float depth = 0;  ///< The view-space z.
  PathPointFlags flags;
};

/// What a trace gives.
enum class PathResult {
  Done = 0,
  CannotGrow = -1,  ///< Memory was short; nothing stored was lost.
  Stopped = -7,     ///< The engine stop flag was raised: by an abort, or for want of memory.
};

/// The half height of a key point's tick, in pixels; it is three pixels wide.
inline constexpr int kTickHalfHeight = 3;

class MotionPathDisplay {
 public:
  static constexpr int kMaxViews = 3;
  /// How many ancestors move a path along with the object.
  static constexpr int kMaxChainLength = 5;

  /// The canvases of the front, top and side views; the single view draws on the first. Null ones
  /// are not drawn on. The display forgets its paths, which the new views do not show.
  void SetCanvases(std::array<ViewCanvas*, kMaxViews> canvases);

  /// Traces the path of only the front view, even in the three-view layout.
  bool singleView = false;
  /// Set by the view code while it edits objects in bulk: `BuildObjectPath` then does nothing.
  bool rebuildSuppressed = false;

  /// Forgets every path, which the views were just redrawn without, and traces each shown path
  /// anew. Called after the views are redrawn.
  void UpdatePathDisplay();

  /// After an edit of the object: erases its path and traces it again.
  PathResult BuildObjectPath(ObjectId object);
  /// The same for the object's descendants that show a path, and with `up`, its ancestors.
  void BuildSubtreePaths(ObjectId object, bool up = false);

  /// Erases and forgets the object's path, and it shows none until its path flag is set again.
  void HideObjectPath(ObjectId object);
  /// Erases and forgets all paths, and clears every object's path flag.
  void ClearMotionPaths();

  /// Traces the object over frames `first - 1` to `last - 1`, one point a frame, so that a trace
  /// from 1 to the script's frame count covers every frame from 0. The path is drawn and stored,
  /// replacing the object's stored one; with `keep` it is only drawn, and whatever the display
  /// stored for the object stays as it was. A stopped trace keeps the frames traced and is marked
  /// cut short. While a render device is enabled the device receives the world points, and a stop
  /// does not end the trace: the device gets every frame, and the result still says it stopped.
  PathResult TraceObjectPath(ObjectId object, int first, int last, bool keep = false);

  /// The points of the object's path in one view (0 front, 1 top, 2 side); null without a path.
  const std::vector<PathPoint>* PathPoints(ObjectId object, int view) const;
  bool IsCutShort(ObjectId object) const;
  int PathCount() const { return static_cast<int>(paths_.size()); }

 private:
  struct ViewPath {
    std::vector<PathPoint> points;
  };
  enum class PathStroke { Draw, Erase };
  struct StoredPath {
    ObjectId object;
    int viewCount = 1;
    bool cutShort = false;
    std::array<ViewPath, kMaxViews> views;
  };

  bool PathsAreShown() const;
  int ViewCount() const;
  std::optional<size_t> FindPath(ObjectId object) const;
  /// Draws over the path's pixels in the background colour.
  void ErasePath(size_t index);
  void RemovePath(size_t index);
  void DrawPath(const StoredPath& path, int view, Colour16 colour, PathStroke stroke);
  void DrawAndStore(StoredPath path, Colour16 colour);

  std::array<ViewCanvas*, kMaxViews> canvases_{};
  std::vector<StoredPath> paths_;  ///< In the order they were drawn.
};

}  // namespace loomcast
