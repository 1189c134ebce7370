/*
 * Cuts a polygon with holes into strips, one vertical line at a time. The vertices come first,
 * then the outline, then its holes, and only then the cuts, by falling x. Each cut adds vertices
 * where contours cross the line, collects the stretches on either side, and joins them along the
 * line into closed outlines. Pieces beyond the line gather in `cutOff_` and are not cut again,
 * while `uncut_` holds what the next line works on.
 */
#include "engine/script/effect/sheet.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

#include "engine/core/geometry.h"

namespace loomcast {

int Sheet::AddVertex(const Vertex& vertex, std::span<const TextureCoordRecord> coords) {
  // `coords_` is one flat array with `layerCount_` entries for each vertex, so it must grow in
  // step with `vertices_`: with 2 layers, vertex 3 owns entries 6 and 7.
  for (size_t layer = 0; layer < layerCount_; ++layer) {
    coords_.push_back(layer < coords.size() ? coords[layer].ToVec3() : Vec3());
  }
  vertices_.push_back(vertex);
  return static_cast<int>(vertices_.size() - 1);
}

void Sheet::AddContour(Contour contour) {
  const Vec3d normal = NewellVector(contour, [this](int vertex) {
    return Vec3d{vertices_[vertex].position.x, vertices_[vertex].position.y, 0};
  });
  const bool isOutline = uncut_.empty();
  // A negative z means clockwise. JoinRuns relies on the outline and the holes running opposite
  // ways.
  if ((normal.z < 0) != isOutline) std::ranges::reverse(contour);

  if (isOutline) {
    uncut_.push_back({std::move(contour), {}});
  } else {
    uncut_.front().holes.push_back(std::move(contour));
  }
}

void Sheet::CutAt(double x) {
  line_ = x;
  // The list is emptied first because the loop itself adds to `uncut_`.
  for (Piece& piece : std::exchange(uncut_, {})) {
    if (!Reaches(piece.outline, Side::High)) {
      uncut_.push_back(std::move(piece));
    } else if (!Reaches(piece.outline, Side::Low)) {
      cutOff_.push_back(std::move(piece));
    } else {
      // Both sides are built from the same inserted vertices, which is how neighbouring strips
      // come to share them.
      InsertCrossings(piece.outline);
      for (Contour& hole : piece.holes) InsertCrossings(hole);
      AssembleSide(piece, Side::High, cutOff_);
      AssembleSide(piece, Side::Low, uncut_);
    }
  }
}

std::vector<Sheet::Piece> Sheet::TakePieces() {
  std::ranges::move(std::exchange(uncut_, {}), std::back_inserter(cutOff_));
  return std::exchange(cutOff_, {});
}

Sheet::Side Sheet::SideOf(int vertex) const {
  const double offset = vertices_[vertex].position.x - line_;
  return offset >= kOnLine ? Side::High : offset <= -kOnLine ? Side::Low : Side::OnLine;
}

bool Sheet::Reaches(const Contour& contour, Side side) const {
  return std::ranges::any_of(contour, [&](int vertex) { return SideOf(vertex) == side; });
}

/// Afterwards the contour gets from one side to the other only by way of a vertex on the line.
void Sheet::InsertCrossings(Contour& contour) {
  for (size_t i = 0; i < contour.size(); ++i) {
    const int from = contour[i];
    const int to = contour[(i + 1) % contour.size()];
    // An inserted vertex lies on the line, so the next pass, which starts from it, inserts
    // nothing.
    if (SideOf(from) != SideOf(to) && SideOf(from) != Side::OnLine && SideOf(to) != Side::OnLine) {
      contour.insert(contour.begin() + i + 1, AddCrossing(from, to));
    }
  }
}

int Sheet::AddCrossing(int from, int to) {
  const Vec2d a = vertices_[from].position;
  const Vec2d b = vertices_[to].position;
  // The two ends lie on opposite sides, so the divisor is not zero. For x from 0 to 10 and a line
  // at 4 the fraction is 0.4.
  const double fraction = (line_ - a.x) / (b.x - a.x);
  for (size_t layer = 0; layer < layerCount_; ++layer) {
    // The spans are fetched anew for each layer, since push_back may move the array that they
    // view.
    coords_.push_back(Lerp(TextureCoordsOf(from)[layer], TextureCoordsOf(to)[layer], fraction));
  }
  vertices_.push_back({{line_, Lerp(a, b, fraction).y}, {}});
  return static_cast<int>(vertices_.size() - 1);
}

/// Adds each stretch of the contour that leaves the line for `side` and comes back to it. A vertex
/// at which the contour only touches the line ends none.
void Sheet::CollectRuns(const Contour& contour, Side side, std::vector<Contour>& runs) const {
  const size_t count = contour.size();
  const auto at = [&](size_t i) { return contour[i % count]; };
  const auto isInside = [&](size_t i) { return SideOf(at(i)) == side; };
  const auto isWithinRun = [&](size_t i) {
    return isInside(i) || (isInside(i + count - 1) && isInside(i + 1));
  };
  for (size_t start = 0; start < count; ++start) {
    // A run starts at a vertex on the line whose successor is inside. For a contour with the sides
    // High, OnLine, Low, OnLine, the High run is 3, 0, 1 and the Low run is 1, 2, 3. A contour
    // wholly on one side has no start and gives no run.
    if (isWithinRun(start) || !isInside(start + 1)) continue;
    Contour& run = runs.emplace_back(1, at(start));
    size_t i = start + 1;
    for (; isWithinRun(i); ++i) run.push_back(at(i));
    run.push_back(at(i));
  }
}

/// Closes the runs into outlines. Along the line the inside of the sheet is a series of chords,
/// each from the end of a run to the start of one, so the n-th end leads to the n-th start.
std::vector<Sheet::Piece> Sheet::JoinRuns(std::vector<Contour> runs, Side side) {
  const auto along = [&](int vertex) {
    return side == Side::High ? -vertices_[vertex].position.y : vertices_[vertex].position.y;
  };
  std::ranges::stable_sort(runs, {}, [&](const Contour& run) { return along(run.front()); });
  std::vector<size_t> byEnd(runs.size());
  std::iota(byEnd.begin(), byEnd.end(), size_t{0});
  std::ranges::stable_sort(byEnd, {}, [&](size_t run) { return along(runs[run].back()); });
  std::vector<size_t> successor(runs.size());
  // Take the High side of a ring: the outline's run starts at y 10 and ends at 0, the hole's
  // starts at 3 and ends at 7. By falling y the starts are outline, hole and the ends are hole,
  // outline, so each run leads to the other and both form one outline.
  for (size_t i = 0; i < runs.size(); ++i) successor[byEnd[i]] = i;

  std::vector<Piece> pieces;
  for (size_t first = 0; first < runs.size(); ++first) {
    if (runs[first].empty()) continue;
    Contour& outline = pieces.emplace_back().outline;
    // A run is emptied as it is taken, which marks it as used and ends the round.
    for (size_t run = first; !runs[run].empty(); run = successor[run]) {
      vertices_[runs[run].back()].flags.Set(CornerFlag::SmoothEdge);
      std::ranges::move(std::exchange(runs[run], {}), std::back_inserter(outline));
    }
  }
  return pieces;
}

bool Sheet::Encloses(const Contour& outline, Vec2d point) const {
  bool isInside = false;
  Vec2d a = vertices_[outline.back()].position;
  for (const int vertex : outline) {
    const Vec2d b = vertices_[vertex].position;
    // Edges to the right of the point are counted, and an odd count means inside. A vertex at the
    // point's own height counts as not above it, so two edges meeting there are not miscounted.
    const bool passesPoint = (a.y > point.y) != (b.y > point.y);
    if (passesPoint && (Cross(b - a, point - a) > 0) == (b.y > a.y)) isInside = !isInside;
    a = b;
  }
  return isInside;
}

/// Adds the parts of `piece` that lie on one side. A hole that none of them encloses is dropped.
void Sheet::AssembleSide(const Piece& piece, Side side, std::vector<Piece>& pieces) {
  std::vector<Contour> runs;
  CollectRuns(piece.outline, side, runs);
  std::vector<const Contour*> wholeHoles;
  for (const Contour& hole : piece.holes) {
    const size_t runsBefore = runs.size();
    CollectRuns(hole, side, runs);
    if (runs.size() == runsBefore && Reaches(hole, side)) wholeHoles.push_back(&hole);
  }

  std::vector<Piece> parts = JoinRuns(std::move(runs), side);
  for (const Contour* hole : wholeHoles) {
    const auto owner = std::ranges::find_if(parts, [&](const Piece& part) {
      // One enclosed vertex is enough, since others may lie on the outline itself, where Encloses
      // can answer either way.
      return std::ranges::any_of(
          *hole, [&](int vertex) { return Encloses(part.outline, vertices_[vertex].position); });
    });
    if (owner != parts.end()) owner->holes.push_back(*hole);
  }
  std::ranges::move(parts, std::back_inserter(pieces));
}

}  // namespace loomcast
