#include "engine/raster/triangulation/triangulator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/stop_flag.h"
#include "engine/raster/triangulation/line3.h"

namespace loomcast {

namespace {

/// How far a float position may sit from where it was meant to be, per unit of its size.
constexpr double kPositionRounding = 0x1p-23;

/// How far a unit direction kept as floats may be from the one its edge has, in any component.
constexpr double kDirectionRounding = 1e-5;

/// Whether the extents of two segments on `axis`, each widened by the touching distance, are apart.
/// Every crossing the line test can find lies within both extents on the axis its parameters use.
bool ApartOnAxis(Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, int axis, double touching) {
  const double slack = 2 * touching + 1e-6 * (std::abs(a0[axis]) + std::abs(b0[axis]));
  return std::min(a0[axis], a1[axis]) > std::max(b0[axis], b1[axis]) + slack ||
         std::min(b0[axis], b1[axis]) > std::max(a0[axis], a1[axis]) + slack;
}

/// Directions about a vertex in clockwise order about `normal`, seen from where it points, starting
/// from `first`. The turn between two directions is measured from the positions in double, so
/// directions that differ by a sliver of an angle, as along a finely cut arc, keep their order.
/// A part of a direction along the normal, as a face that is not quite flat gives, changes no turn.
class ClockwiseOrder {
 public:
  ClockwiseOrder(Vec3d normal, Vec3d first) : normal_(normal), first_(first) {}

  /// Whether `a` comes strictly before `b`. The zero vector stands for `first` itself.
  [[nodiscard]] bool Before(Vec3d a, Vec3d b) const { return Before(Half(a), a, b); }

  /// `Before(a, b)`, the half of `a` known, as `Half` gives it: for one direction measured
  /// against many.
  [[nodiscard]] bool Before(int halfOfA, Vec3d a, Vec3d b) const {
    const int halfOfB = Half(b);
    if (halfOfA != halfOfB) return halfOfA < halfOfB;
    // Within an open half turn, b comes later when it lies clockwise of a.
    return (halfOfA == 1 || halfOfA == 3) && Turn(a, b) < 0;
  }

  /// 0 along `first`, 1 within the half turn clockwise of it, 2 straight back, 3 within the other
  /// half turn.
  [[nodiscard]] int Half(Vec3d d) const {
    const double turn = Turn(first_, d);
    if (turn < 0) return 1;
    if (turn > 0) return 3;
    return Dot(first_, d) < 0 ? 2 : 0;
  }

  /// Whether `d` comes strictly after `first` and strictly before `last`.
  [[nodiscard]] bool Between(Vec3d d, Vec3d last) const {
    // Only `first` itself, and what runs along it, is of half 0.
    const int half = Half(d);
    return half != 0 && Before(half, d, last);
  }

  /// Whether `d` lies near the plane, and clear of the line of `first` by more than the rounding
  /// of a turn, so that its half is the one it truly lies in.
  [[nodiscard]] bool ClearOfFirst(Vec3d d) const { return NearPlane(d) && Clear(first_, d, 0); }

  /// Whether the order of `a` and `b`, two directions clear of `first`, is beyond the rounding.
  [[nodiscard]] bool ClearOf(Vec3d a, Vec3d b) const {
    return Half(a) != Half(b) || Clear(a, b, 0);
  }

  /// Whether, seen along the normal, `b` surely lies further from the line of `a` than an angle
  /// of this sine.
  [[nodiscard]] bool TurnsFurther(Vec3d a, Vec3d b, double sine) const { return Clear(a, b, sine); }

  /// Whether `d` rises from the plane by at most `kSteepest` of its length.
  [[nodiscard]] bool NearPlane(Vec3d d) const {
    const double rise = Dot(d, normal_), size = LengthSquared(d) * LengthSquared(normal_);
    return std::isfinite(size) && size > 0 && rise * rise <= kSteepest * kSteepest * size;
  }

  /// How steeply, as a share of its length, a direction may rise from the plane for its angle
  /// about the normal to differ from the angle in space by little: the sine of an angle between
  /// two such directions seen along the normal is at most 1 / (1 - 2 kSteepest^2) times the sine
  /// in space, and they still point the same way.
  static constexpr double kSteepest = 0.1;

 private:
  /// Well above the rounding of a turn, which is below 2e-15 of the product of the lengths.
  static constexpr double kClearTurn = 1e-9;

  /// Whether the turn from `a` to `b` surely exceeds `sine` times the product of their lengths.
  bool Clear(Vec3d a, Vec3d b, double sine) const {
    const double turn = Turn(a, b);
    const double bound = (sine + kClearTurn) * (sine + kClearTurn) * LengthSquared(a) *
                         LengthSquared(b) * LengthSquared(normal_);
    return turn * turn > bound;
  }

  double Turn(Vec3d a, Vec3d b) const { return Dot(Cross(a, b), normal_); }

  Vec3d normal_;
  Vec3d first_;
};

/// A vertex that this many half-edges leave is made the hub of the cells its diagonals pass: the
/// edges from a fan's hub are then passed over together by a diagonal from the hub itself.
constexpr uint32_t kHubDegree = 8;

/// Round a hub, only the edges within a cone round a diagonal's way can stop it at the hub, and
/// are found from its place in the ring where the cone, as the sine of its half-angle, is no wider.
constexpr double kWidestWalkedCone = 0.25;

/// A look at fewer cells than this walks them all, as passing over blocks would cost more.
constexpr uint64_t kCellsWorthTheBlocks = 256;

/// A block of a lower level than this is not weighed against the edges that may refuse all it
/// holds: gathering the few vertices it holds costs less.
constexpr int kLevelWorthABox = 3;

/// The most rings of cells one look at a vertex's surroundings takes.
constexpr int32_t kLongestLook = 1 << 16;

/// How many candidates are taken between two polls of the stop flag: about a millisecond's work.
constexpr uint32_t kCandidatesPerPoll = 1024;

/// Beyond this size a coordinate can make the line test fail for edges far apart, so a diagonal of
/// such a polygon is tested against every edge.
constexpr double kGridCoordinateLimit = 1e15;

/// In a face whose shortest edge is shorter than the tolerance over this share, corners touch
/// within this share of that edge.
constexpr double kTouchingShareOfShortestEdge = 1.0 / 8;

/// Well beyond the share of the largest coordinate by which rounding can take a corner across a
/// side of a triangle, in the test of whether it lies inside, where the side's shadow along the
/// normal is as long as the corners lie apart along the normal.
constexpr double kEarRounding = 1e-9;

/// Seen along `normal`, how `c` lies from the line from `a` to `b`: below 0 clockwise of it.
double TurnAbout(Vec3d normal, Vec3d a, Vec3d b, Vec3d c) {
  return Dot(Cross(b - a, c - a), normal);
}

/// Heap order, the latest on the bottom: by length, then by vertex numbers, a vertex's mark coming
/// after its diagonals of the same length.
constexpr auto kLater = [](const auto& x, const auto& y) {
  if (x.length != y.length) return x.length > y.length;
  return x.a != y.a ? x.a > y.a : x.b > y.b;
};

/// Appends, doubling the room when it is full, so that a growing table is not copied each time.
template <typename T>
bool Push(RecordPool<T>& table, const T& record) {
  if (table.size() == table.Capacity() &&
      !table.Reserve(std::max<size_t>(64, 2 * table.Capacity()))) {
    return false;
  }
  return table.Append(record);
}

}  // namespace

TriangulationStatus Triangulator::Reserve(uint32_t vertexCount, uint32_t holeCount) {
  // A triangulated polygon of n vertices and h holes has 2n + 3h - 3 edges.
  const uint64_t capacity = uint64_t{2} * vertexCount + uint64_t{3} * holeCount;
  if (vertexCount < 3 || capacity > UINT32_MAX / 2) return TriangulationStatus::Failed;
  vertexCapacity_ = vertexCount;
  edgeCapacity_ = static_cast<uint32_t>(capacity - 3);
  if (!vertices_.Reserve(vertexCount) || !roots_.Reserve(vertexCount) ||
      !edges_.Reserve(edgeCapacity_) || !halfEdges_.Reserve(size_t{2} * edgeCapacity_)) {
    return TriangulationStatus::OutOfMemory;
  }
  return TriangulationStatus::Done;
}

std::optional<uint32_t> Triangulator::AddVertex(const TriangulationVertex& vertex) {
  const auto index = static_cast<uint32_t>(vertices_.size());
  if (index >= vertexCapacity_ || !vertices_.Append(Vertex{.input = vertex, .joined = index}) ||
      !roots_.Append(index)) {
    return std::nullopt;
  }
  return index;
}

std::optional<Triangulator::Segment> Triangulator::MakeSegment(uint32_t from, uint32_t to) const {
  const std::optional<Line3> line = MakeLine3(PositionOf(from), PositionOf(to) - PositionOf(from));
  if (!line) return std::nullopt;
  return Segment{from, to, line->direction,
                 Length((PositionOf(to) - PositionOf(from)).As<double>())};
}

TriangulationStatus Triangulator::AddBoundaryEdge(uint32_t from, uint32_t to, EdgeCheck check) {
  if (from >= vertices_.size() || to >= vertices_.size() || EdgeCount() >= edgeCapacity_) {
    return TriangulationStatus::Failed;
  }
  const std::optional<Segment> segment = MakeSegment(from, to);
  if (!segment) return TriangulationStatus::Failed;
  if (check == EdgeCheck::Crossing) {
    const Test crossing = CrossesAny(*segment);
    if (crossing == Test::Failed) return TriangulationStatus::Failed;
    if (crossing == Test::Yes) return TriangulationStatus::Done;
  }
  if (!AddEdge(*segment, true)) return TriangulationStatus::OutOfMemory;
  // The second half faces the outside, so no face is ever built there.
  halfEdges_[halfEdges_.size() - 1].done = true;
  return TriangulationStatus::Done;
}

bool Triangulator::AddEdge(const Segment& segment, bool boundary) {
  const auto first = static_cast<uint32_t>(halfEdges_.size());
  const HalfEdge forward{
      .owner = segment.from, .direction = segment.direction, .boundary = boundary};
  const HalfEdge backward{
      .owner = segment.to, .direction = -segment.direction, .boundary = boundary};
  if (!halfEdges_.Append(forward)) return false;
  if (!halfEdges_.Append(backward) || !edges_.Append(first)) {
    halfEdges_.Truncate(first);
    return false;
  }
  InsertIntoRing(first);
  InsertIntoRing(first + 1);
  for (const uint32_t end : {segment.from, segment.to}) {
    vertices_[end].shortest = std::min(vertices_[end].shortest, segment.length);
  }
  Join(segment.from, segment.to);
  return true;
}

void Triangulator::Join(uint32_t a, uint32_t b) {
  const uint32_t rootA = JoinedRoot(a), rootB = JoinedRoot(b);
  if (rootA == rootB) return;
  vertices_[rootA].joined = rootB;
  const auto gone = std::ranges::find(roots_, rootA);
  *gone = roots_.Back();
  roots_.Truncate(roots_.size() - 1);
}

uint32_t Triangulator::JoinedRoot(uint32_t vertex) {
  while (vertices_[vertex].joined != vertex) {
    // Halving the path on the way keeps later look-ups short.
    const uint32_t up = vertices_[vertex].joined;
    vertex = vertices_[vertex].joined = vertices_[up].joined;
  }
  return vertex;
}

uint32_t Triangulator::PlaceFromHead(uint32_t vertex, Vec3d offset) const {
  // Clockwise about the normal from the head, a new half-edge going after any it ties with.
  const uint32_t head = vertices_[vertex].ring;
  const ClockwiseOrder order(normal_.As<double>(), Offset(head));
  const int half = order.Half(offset);
  for (uint32_t r = halfEdges_[head].next; r != head; r = halfEdges_[r].next) {
    if (order.Before(half, offset, Offset(r))) return r;
  }
  // With no half-edge to go before, it goes last, just before the head.
  return head;
}

std::optional<uint32_t> Triangulator::PlaceFromFinger(uint32_t vertex, Vec3d offset) const {
  // While the ring is certain, every half-edge after the head lies near the plane and clear of
  // the head's line, so that its half is the true one, and each half runs in the true order of
  // the angles. For a direction that is so too, and whose turns from the two half-edges either
  // side of the place found are clear of the rounding, every turn from the others is clear as
  // well: an angle between them is at least that to a neighbour, and short of a half turn by at
  // least twice that to the head's line, while a turn is their lengths, the sine of the angle
  // and no less than 0.99 for each rise out of the plane. Then the half-edges it comes before are
  // exactly those past the place, as walked from the head too.
  const Vertex& at = vertices_[vertex];
  const uint32_t head = at.ring;
  if (!at.ringCertain || head == kNone) return std::nullopt;
  const ClockwiseOrder order(normal_.As<double>(), Offset(head));
  if (!order.ClearOfFirst(offset)) return std::nullopt;
  // The place is the half-edge it comes before, after one it does not come before; the head
  // stands for the end of the ring there, and for its start before the first. It is looked for
  // both ways round from the finger at once, so that a fan that grows at both of its sides finds
  // either side across the head, a step or two away.
  const int half = order.Half(offset);
  const auto comesBefore = [&](uint32_t r) { return order.Before(half, offset, Offset(r)); };
  const auto isPlace = [&](uint32_t r) {
    const uint32_t previous = halfEdges_[r].previous;
    return (r == head || comesBefore(r)) && (previous == head || !comesBefore(previous));
  };
  uint32_t place = at.finger;
  for (uint32_t back = halfEdges_[place].previous; !isPlace(place);) {
    if (isPlace(back)) {
      place = back;
      break;
    }
    place = halfEdges_[place].next;
    back = halfEdges_[back].previous;
  }
  const uint32_t after = halfEdges_[place].previous;
  if ((after != head && !order.ClearOf(offset, Offset(after))) ||
      (place != head && !order.ClearOf(offset, Offset(place)))) {
    return std::nullopt;
  }
  at.finger = place;
  return place;
}

void Triangulator::InsertIntoRing(uint32_t halfEdge) {
  HalfEdge& e = halfEdges_[halfEdge];
  Vertex& vertex = vertices_[e.owner];
  ++vertex.degree;
  if (vertex.ring == kNone) {
    vertex.ring = vertex.finger = e.next = e.previous = halfEdge;
    const ClockwiseOrder order(normal_.As<double>(), Offset(halfEdge));
    vertex.ringCertain = order.NearPlane(Offset(halfEdge));
    return;
  }
  // Round a fan's hub the place is a step or two from the last one: found from there wherever
  // that is sure to agree with the walk from the head, and the ring is no longer certain where
  // it is not.
  const Vec3d offset = Offset(halfEdge);
  std::optional<uint32_t> place = PlaceFromFinger(e.owner, offset);
  if (!place) {
    vertex.ringCertain = false;
    place = PlaceFromHead(e.owner, offset);
  }
  HalfEdge& next = halfEdges_[*place];
  e.next = *place;
  e.previous = next.previous;
  halfEdges_[next.previous].next = halfEdge;
  next.previous = halfEdge;
  vertex.finger = halfEdge;
}

void Triangulator::RemoveFromRing(uint32_t halfEdge) {
  HalfEdge& e = halfEdges_[halfEdge];
  Vertex& vertex = vertices_[e.owner];
  --vertex.degree;
  if (e.next == halfEdge) {
    vertex.ring = vertex.finger = kNone;
    return;
  }
  // The ring stays in clockwise order from whichever half-edge heads it, but a new head would
  // change which half each of the others lies in.
  if (vertex.ring == halfEdge) {
    vertex.ring = e.next;
    vertex.ringCertain = false;
  }
  vertex.finger = vertex.ring;
  halfEdges_[e.previous].next = e.next;
  halfEdges_[e.next].previous = e.previous;
}

std::optional<Triangulator::BoundaryAt> Triangulator::FindBoundary(uint32_t vertex) const {
  // Exactly one boundary edge arrives and one leaves.
  BoundaryAt found{kNone, kNone};
  const uint32_t head = vertices_[vertex].ring;
  if (head == kNone) return std::nullopt;
  uint32_t e = head;
  do {
    const HalfEdge& h = halfEdges_[e];
    if (h.boundary) {
      uint32_t& slot = h.done ? found.back : found.leaving;
      if (slot != kNone) return std::nullopt;
      slot = e;
    }
    e = h.next;
  } while (e != head);
  if (found.back == kNone || found.leaving == kNone) return std::nullopt;
  return found;
}

bool Triangulator::JoinPinch(uint32_t p, uint32_t q) {
  const std::optional<BoundaryAt> atP = FindBoundary(p), atQ = FindBoundary(q);
  if (!atP || !atQ) return false;
  // Q's outside, from its way back round to its way out, lies within P's interior: the polygon
  // there is two wedges, each between the way out of one corner and the way back of the other.
  const ClockwiseOrder order(normal_.As<double>(), Offset(atP->leaving));
  const Vec3d backQ = Offset(atQ->back), outQ = Offset(atQ->leaving);
  if (!order.Between(backQ, outQ) || !order.Before(outQ, Offset(atP->back))) {
    return false;
  }
  // The edges arriving at the two corners change places.
  for (const auto& [half, owner] : {std::pair{atP->back, q}, std::pair{atQ->back, p}}) {
    RemoveFromRing(half);
    halfEdges_[half].owner = owner;
  }
  InsertIntoRing(atP->back);
  InsertIntoRing(atQ->back);
  // The corners share a place, and so the lengths of their edges.
  vertices_[p].shortest = vertices_[q].shortest =
      std::min(vertices_[p].shortest, vertices_[q].shortest);
  Join(p, q);
  return true;
}

bool Triangulator::JoinPinches() {
  // Corners that share a point, found by sorting on their positions.
  RecordPool<uint32_t> byPlace;
  if (!byPlace.Resize(vertices_.size())) return false;
  for (uint32_t v = 0; v < byPlace.size(); ++v) byPlace[v] = v;
  const auto key = [&](uint32_t v) {
    const Vec3 p = PositionOf(v);
    return std::array{p.x, p.y, p.z};
  };
  std::ranges::sort(byPlace, [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
  for (size_t i = 0; i + 1 < byPlace.size();) {
    size_t end = i + 1;
    while (end < byPlace.size() && key(byPlace[end]) == key(byPlace[i])) ++end;
    placesShared_ = placesShared_ || end - i > 1;
    // Only a pair is a pinch that one way round or the other can open.
    if (end - i == 2 && !JoinPinch(byPlace[i], byPlace[i + 1])) {
      (void)JoinPinch(byPlace[i + 1], byPlace[i]);
    }
    i = end;
  }
  return true;
}

std::optional<bool> Triangulator::CornersDistinct() const {
  if (placesShared_) return false;
  RecordPool<int32_t> modelVertices;
  if (!modelVertices.Resize(vertices_.size())) return std::nullopt;
  for (uint32_t v = 0; v < vertices_.size(); ++v) {
    modelVertices[v] = vertices_[v].input.modelVertex;
  }
  std::ranges::sort(modelVertices);
  return std::ranges::adjacent_find(modelVertices) == modelVertices.end();
}

bool Triangulator::Connected(uint32_t a, uint32_t b) const {
  // An edge lies in the rings of both its ends: from a hub, the other end's ring is walked where
  // it is smaller. Elsewhere the first's, which a caller asking from one vertex keeps at hand.
  if (vertices_[a].degree >= kHubDegree && vertices_[b].degree < vertices_[a].degree) {
    std::swap(a, b);
  }
  const uint32_t head = vertices_[a].ring;
  if (head == kNone) return false;
  uint32_t e = head;
  do {
    if (End(e) == b) return true;
    e = halfEdges_[e].next;
  } while (e != head);
  return false;
}

bool Triangulator::OverlapAtCorner(Vec3 corner, Vec3 farOfFirst, Vec3 farOfSecond) const {
  // The angle between them alone decides nothing: a long diagonal can leave a corner at a sliver
  // of an angle beside a short edge and still pass well clear of its far end.
  const Vec3d u = (farOfFirst - corner).As<double>(), w = (farOfSecond - corner).As<double>();
  if (Dot(u, w) <= 0) return false;
  const double longer = std::max(Length(u), Length(w));
  double largest = 0;
  for (const Vec3 p : {corner, farOfFirst, farOfSecond}) {
    largest =
        std::max({largest, std::abs(double{p.x}), std::abs(double{p.y}), std::abs(double{p.z})});
  }
  return Length(Cross(u, w)) <= (touching_ + kPositionRounding * largest) * longer;
}

Triangulator::Test Triangulator::Crosses(uint32_t edge, const Segment& d) const {
  const HalfEdge& e = halfEdges_[edge];
  const Vertex& e0 = vertices_[e.owner];
  const Vertex& e1 = vertices_[End(edge)];
  const Vertex& d0 = vertices_[d.from];
  const Vertex& d1 = vertices_[d.to];

  // Edges that share a corner, or two corners at one point, cross only when they overlap.
  const auto same = [](const Vertex& a, const Vertex& b) {
    return a.input.modelVertex == b.input.modelVertex || a.input.position == b.input.position;
  };
  if (same(d0, e0) || same(d0, e1) || same(d1, e0) || same(d1, e1)) {
    const bool eFromShared = same(d0, e0) || same(d1, e0);
    const bool dFromShared = same(d0, e0) || same(d0, e1);
    const Vertex& corner = eFromShared ? e0 : e1;
    return OverlapAtCorner(corner.input.position, (eFromShared ? e1 : e0).input.position,
                           (dFromShared ? d1 : d0).input.position)
               ? Test::Yes
               : Test::No;
  }

  const Vec3 a0 = e0.input.position, a1 = e1.input.position;
  const Vec3 b0 = d0.input.position, b1 = d1.input.position;
  if (ApartOnAxis(a0, a1, b0, b1, LineParameterAxis(e.direction), touching_) &&
      ApartOnAxis(a0, a1, b0, b1, LineParameterAxis(d.direction), touching_)) {
    return Test::No;
  }

  const Line3 eLine{a0, e.direction};
  const Line3 dLine{b0, d.direction};
  const std::optional<LineIntersection> meeting = IntersectLines(eLine, dLine);
  if (!meeting) return Test::Failed;
  const double eEnd = LineParameterOf(eLine, a1);
  const auto onE = [&](double t) { return t >= -touching_ && t <= eEnd + touching_; };
  switch (meeting->kind) {
    case LineIntersectionKind::Parallel:
      return Test::No;
    case LineIntersectionKind::Same:
      return onE(LineParameterOf(eLine, b0)) || onE(LineParameterOf(eLine, b1)) ? Test::Yes
                                                                                : Test::No;
    case LineIntersectionKind::Meeting:
      break;
  }
  if (!onE(meeting->t)) return Test::No;
  // Touching within the touching distance counts as crossing.
  const double t = LineParameterOf(dLine, meeting->point);
  return t >= -touching_ && t <= LineParameterOf(dLine, b1) + touching_ ? Test::Yes : Test::No;
}

Triangulator::Test Triangulator::CrossesAny(const Segment& segment) const {
  for (const uint32_t edge : edges_) {
    const Test crossing = Crosses(edge, segment);
    if (crossing != Test::No) return crossing;
  }
  return Test::No;
}

void Triangulator::NoteBoundaries() {
  // The boundary arrives from the vertex before and leaves towards the vertex after; where more
  // than one does, the first in the ring counts. Diagonals never change which that is.
  for (Vertex& vertex : vertices_) {
    vertex.back = vertex.leaving = kNone;
    const uint32_t head = vertex.ring;
    if (head == kNone) continue;
    uint32_t e = head;
    do {
      const HalfEdge& h = halfEdges_[e];
      if (h.boundary && h.done && vertex.back == kNone) vertex.back = e;
      if (h.boundary && !h.done && vertex.leaving == kNone) vertex.leaving = e;
      e = h.next;
    } while (e != head);
    if (vertex.back != kNone) vertex.backOffset = Offset(vertex.back);
    if (vertex.leaving != kNone) vertex.leavingOffset = Offset(vertex.leaving);
  }
}

Triangulator::Test Triangulator::EntersInterior(uint32_t vertex, uint32_t toward) const {
  const Vertex& v = vertices_[vertex];
  if (v.back == kNone || v.leaving == kNone) return Test::Failed;
  // The interior lies clockwise of the boundary: from the way out round to the way back, both
  // excluded.
  const ClockwiseOrder order(normal_.As<double>(), v.leavingOffset);
  const Vec3d diagonal = (PositionOf(toward) - PositionOf(vertex)).As<double>();
  return order.Between(diagonal, v.backOffset) ? Test::Yes : Test::No;
}

Triangulator::Test Triangulator::EntersBoth(uint32_t a, uint32_t b) const {
  // As a diagonal is tried: the second end is asked only when the first lets it in.
  const Test atA = EntersInterior(a, b);
  return atA == Test::Yes ? EntersInterior(b, a) : atA;
}

bool Triangulator::IsTriangle(uint32_t halfEdge) const {
  // The face clockwise after h = V -> X at V: V -> Y, then at Y the half-edge after Y -> V, which
  // must reach X, and at X the one after X -> Y, which must come back along h. Reaching X alone
  // is not enough: a hole joined to X by one diagonal hangs inside the face at X.
  const uint32_t toY = halfEdges_[halfEdge].next;
  const uint32_t yToX = halfEdges_[Partner(toY)].next;
  return End(yToX) == End(halfEdge) && halfEdges_[Partner(yToX)].next == Partner(halfEdge);
}

bool Triangulator::Folds(uint32_t v, uint32_t x, uint32_t y) const {
  // With the half-edges round every vertex in clockwise order, triangles that all turn clockwise
  // fill each corner's interior once, and so tile the polygon: a diagonal let through across an
  // edge always leaves a triangle that does not, and so do most boundaries that cross themselves.
  return Turn(v, x, y) >= 0;
}

double Triangulator::Turn(uint32_t a, uint32_t b, uint32_t c) const {
  return TurnAbout(normal_.As<double>(), PositionOf(a).As<double>(), PositionOf(b).As<double>(),
                   PositionOf(c).As<double>());
}

bool Triangulator::RingsApartVertex(uint32_t v, uint32_t x, uint32_t y) {
  // Until the edges join every contour, three edges in a row may ring a hole instead of bounding
  // a face, as a triangular outline does. Only vertices that no edges join to the three can lie
  // inside them: any other would have an edge into the triangle. As no edges cross, each set of
  // joined vertices lies wholly inside or wholly outside, and one of its vertices tells which.
  if (roots_.size() <= 1) return false;
  const uint32_t root = JoinedRoot(v);
  const Vec3d a = PositionOf(v).As<double>(), b = PositionOf(x).As<double>(),
              c = PositionOf(y).As<double>(), n = normal_.As<double>();
  // The triangle turns clockwise about the normal: a point inside is right of every side.
  const auto rightOf = [&](Vec3d from, Vec3d to, Vec3d p) { return TurnAbout(n, from, to, p) < 0; };
  for (const uint32_t other : roots_) {
    if (other == root) continue;
    const Vec3d p = PositionOf(other).As<double>();
    if (rightOf(a, b, p) && rightOf(b, c, p) && rightOf(c, a, p)) return true;
  }
  return false;
}

bool Triangulator::IsClosed(uint32_t vertex) {
  Vertex& at = vertices_[vertex];
  if (at.closed) return true;
  if (at.ring == kNone) return false;
  // Any wedge left unfinished decides, so the search starts from the last one found: round a fan's
  // hub, the wedges already finished are not walked again each time a diagonal reaches it.
  const uint32_t start = at.unfinished == kNone ? at.ring : at.unfinished;
  uint32_t h = start;
  do {
    at.unfinished = h;
    // The wedge after a boundary edge's outer half lies outside the polygon.
    const bool outside = halfEdges_[h].boundary && halfEdges_[h].done;
    if (!outside && !IsTriangle(h)) return false;
    // Three corners in a row also ring a triangular hole, whose turn runs the other way: a real
    // triangle turns clockwise at the vertex, less than half a turn.
    const uint32_t x = End(h), y = End(halfEdges_[h].next);
    if (!outside && (Turn(vertex, x, y) >= 0 || RingsApartVertex(vertex, x, y))) {
      return false;
    }
    h = halfEdges_[h].next;
  } while (h != start);
  // Every way out of the vertex now crosses the far side of a triangle, and stays so.
  at.closed = true;
  return true;
}

TriangulationStatus Triangulator::CheckLengths() const {
  // A difference of two floats overflows only where the extent of all of them does.
  bool finite = true;
  Vec3 low = PositionOf(0), high = low;
  for (const Vertex& vertex : vertices_) {
    const Vec3 p = vertex.input.position;
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  const Vec3 extent = high - low;
  if (finite && std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z)) {
    return TriangulationStatus::Done;
  }
  // Some pair has no length to measure: it fails unless it is already joined.
  const auto n = static_cast<uint32_t>(vertices_.size());
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      const double length = Length((PositionOf(j) - PositionOf(i)).As<double>());
      if (!std::isfinite(length) && !Connected(i, j)) return TriangulationStatus::Failed;
    }
  }
  return TriangulationStatus::Done;
}

bool Triangulator::StartSearch(Search& search) const {
  const auto n = static_cast<uint32_t>(vertices_.size());
  const int dropped = PlaneGrid::DroppedAxis(normal_);

  // The grid spans the vertices that have a place; one without never meets a candidate.
  std::optional<Vec2d> low, high;
  double largest = 0;
  for (const Vertex& vertex : vertices_) {
    const Vec3 p = vertex.input.position;
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    largest = finite ? std::max({largest, std::abs(double{p.x}), std::abs(double{p.y}),
                                 std::abs(double{p.z})})
                     : HUGE_VAL;
    if (!finite) continue;
    const Vec2d q = PlaneGrid::Project(dropped, p);
    low = low ? Vec2d{std::min(low->x, q.x), std::min(low->y, q.y)} : q;
    high = high ? Vec2d{std::max(high->x, q.x), std::max(high->y, q.y)} : q;
  }
  // Cells half as wide as a boundary edge on average: the diagonals tried and placed are mostly of
  // about that length, so a few rings of cells find them, and few edges pass through a cell.
  double perimeter = 0;
  for (const uint32_t edge : edges_) {
    const Vec3 from = PositionOf(halfEdges_[edge].owner), to = PositionOf(End(edge));
    perimeter += Length(PlaneGrid::Project(dropped, to) - PlaneGrid::Project(dropped, from));
  }
  const double cellSize = 0.5 * perimeter / std::max<size_t>(edges_.size(), 1);
  search.grid =
      PlaneGrid(dropped, low.value_or(Vec2d{}), high.value_or(Vec2d{}), cellSize, size_t{8} * n);
  search.gridCrossings = largest <= kGridCoordinateLimit;
  if (!search.projected.Resize(n)) return false;
  for (uint32_t v = 0; v < n; ++v) search.projected[v] = search.grid.Project(PositionOf(v));
  if (search.gridCrossings) {
    const std::optional<bool> distinct = CornersDistinct();
    if (!distinct) return false;
    search.distinctCorners = *distinct;
  }
  // Seen along the normal, an edge stops a diagonal only where the two touch: within the touching
  // distance and the rounding of the float positions. A face tilted in space leaves its corners off
  // its plane by that rounding, which the line test alone would take for a crossing of nearly
  // parallel edges.
  search.margin = touching_ + kPositionRounding * largest;
  // Above the rounding of a cell's bounds and of a length.
  search.slack = 1e-9 * (largest + search.grid.CellSize());

  // The vertices by cell.
  const uint32_t cells = search.grid.CellCount();
  if (!search.cellStart.Resize(size_t{cells} + 1) || !search.cellVertices.Resize(n) ||
      !search.streams.Resize(n) || !search.seen.Resize(edgeCapacity_) ||
      (search.gridCrossings &&
       !search.edgeCells.Resize(search.grid.BlockCount() - search.grid.CellCount()))) {
    return false;
  }
  const auto cellOf = [&](uint32_t v) {
    return search.grid.IndexOf(search.grid.CellOf(search.projected[v]));
  };
  for (uint32_t v = 0; v < n; ++v) ++search.cellStart[cellOf(v) + 1];
  for (uint32_t c = 0; c < cells; ++c) search.cellStart[c + 1] += search.cellStart[c];
  if (!search.cellEnd.Assign(std::span(search.cellStart.begin(), cells))) return false;
  for (uint32_t v = 0; v < n; ++v) search.cellVertices[search.cellEnd[cellOf(v)]++] = v;
  if (!StartBlocks(search)) return false;

  for (uint32_t edge = 0; edge < EdgeCount(); ++edge) {
    if (!RegisterEdge(search, edge)) return false;
  }
  GatherSubtrees(search);
  // Every vertex starts with its own cell.
  for (uint32_t v = 0; v < n; ++v) {
    if (!LookFurther(search, v)) return false;
  }
  return true;
}

bool Triangulator::StartBlocks(Search& search) const {
  // Boxes may refuse a block only where a refusal at the first corner is shown by the places alone,
  // with every corner apart and every coordinate small enough for the rounding to be bounded.
  const auto n = static_cast<uint32_t>(vertices_.size());
  const Vec3d normal = normal_.As<double>();
  const double normalLength = Length(normal);
  search.boxes = search.gridCrossings && search.distinctCorners && normalLength > 0 &&
                 std::isfinite(normalLength);
  if (search.boxes) {
    search.unitNormal = normal / normalLength;
    search.origin = PositionOf(0).As<double>();
    if (!search.places.Resize(n)) return false;
    double largest = 0;
    for (uint32_t v = 0; v < n; ++v) {
      const Vec3 p = PositionOf(v);
      largest =
          std::max({largest, std::abs(double{p.x}), std::abs(double{p.y}), std::abs(double{p.z})});
      // The place seen along the normal is the float coordinates themselves; the height is
      // rounded outwards to floats.
      const double height = Dot(search.unitNormal, p.As<double>() - search.origin);
      const Vec2d q = search.projected[v];
      const auto low = static_cast<float>(height), high = low;
      search.places[v] = {
          MakeVec3(q.x, q.y, low > height ? std::nextafter(low, -HUGE_VALF) : low),
          MakeVec3(q.x, q.y, high < height ? std::nextafter(high, HUGE_VALF) : high)};
    }
    // The height's sums, and the lift's, are each within a few units of the last place of a
    // double of the largest coordinate, over the normal's largest component, which is at least
    // a root of a third.
    search.liftError = 1e-12 * largest + DBL_MIN;
  }
  return true;
}

bool Triangulator::KeepBlocks(Search& search) const {
  // Most faces never look so far that blocks are worth it, and carry nothing up. Made late, a
  // block holds no more than it would have, kept up from the start: what its cells hold of the
  // vertices not yet found closed, and a look passes over only what it would refuse anyway.
  // Each level from the cells up; a cell's own list tells what it holds.
  const PlaneGrid& grid = search.grid;
  if (!search.blocks.Resize(grid.BlockCount() - grid.CellCount())) return false;
  search.blocksKept = true;
  for (int level = 1; level < grid.Levels(); ++level) {
    for (int32_t row = 0; row < grid.LevelRows(level); ++row) {
      for (int32_t column = 0; column < grid.LevelColumns(level); ++column) {
        BlockAt(search, level, {column, row}) = ChildrenSummary(search, level, {column, row});
      }
    }
  }
  return true;
}

Triangulator::Block Triangulator::CellSummary(const Search& search, uint32_t cell) const {
  Block block;
  for (uint32_t k = search.cellStart[cell]; k < search.cellEnd[cell]; ++k) {
    const uint32_t v = search.cellVertices[k];
    if (vertices_[v].closed) continue;
    if (block.top == 0) {
      block.box = search.places.empty() ? Box3{} : search.places[v];
    } else if (search.boxes) {
      block.box.Include(search.places[v]);
    }
    // A cell lists its vertices by index.
    block.top = v + 1;
  }
  return block;
}

Triangulator::Block Triangulator::ChildrenSummary(const Search& search, int level,
                                                  PlaneGrid::Cell at) const {
  Block block;
  search.grid.ForEachChild(level, at, [&](PlaneGrid::Cell child) {
    const Block part = level == 1 ? CellSummary(search, search.grid.IndexOf(child))
                                  : BlockAt(search, level - 1, child);
    if (part.top == 0) return;
    if (block.top == 0) {
      block.box = part.box;
    } else {
      block.box.Include(part.box);
    }
    block.top = std::max(block.top, part.top);
  });
  return block;
}

void Triangulator::Summarise(Search& search, uint32_t cell) const {
  if (!search.blocksKept) return;
  // Up to the first block that the change leaves as it was.
  PlaneGrid::Cell at = search.grid.CellAt(cell);
  for (int level = 1; level < search.grid.Levels(); ++level) {
    at = {at.column >> 1, at.row >> 1};
    const Block summary = ChildrenSummary(search, level, at);
    Block& block = BlockAt(search, level, at);
    if (summary == block) return;
    block = summary;
  }
}

size_t Triangulator::RefusingCones(const Search& search, uint32_t vertex,
                                   std::span<Cone> cones) const {
  // As `BlockedAtStart` decides, an edge from the vertex refuses a point when it leaves along the
  // way to it, within the widest angle `WayOut` allows, and the two overlap there. Measured from
  // the exact offsets u to the edge's end and w to the point, each float offset is within 2^-24 of
  // its length off, so the test's cross product is within 2^-23 |u| |w| of the exact one: a point
  // within `slope` |w| of the edge's line, with slope = T / |u| - 2^-23 for the test's least
  // tolerance T, overlaps. The widest angle is above the slope by more than the float direction's
  // rounding, as an edge from the vertex is no shorter than its shortest.
  const Vertex& at = vertices_[vertex];
  const uint32_t head = at.ring;
  if (!search.boxes || head == kNone || at.degree >= kHubDegree) return 0;
  const Vec3 corner = PositionOf(vertex);
  const double widest = search.margin / at.shortest + kDirectionRounding - 2e-6;
  size_t count = 0;
  uint32_t h = head;
  do {
    const Vec3 end = PositionOf(End(h));
    double largest = 0;
    for (const Vec3 p : {corner, end}) {
      largest =
          std::max({largest, std::abs(double{p.x}), std::abs(double{p.y}), std::abs(double{p.z})});
    }
    const Vec3d u = end.As<double>() - corner.As<double>();
    const double length = Length(u);
    const double tolerance = (touching_ + kPositionRounding * largest) * (1 - 1e-6);
    const double slope =
        std::min({tolerance / length - kPositionRounding * (1 + 1e-6), widest, 1.0});
    if (slope > 0 && count < cones.size()) {
      cones[count++] = {corner.As<double>(), u / length, slope};
    }
    h = halfEdges_[h].next;
  } while (h != head);
  return count;
}

bool Triangulator::Holds(const Search& search, const Cone& cone, const Box3& box) const {
  // The places in the box are the points of a parallelepiped, and the cone is convex: it holds
  // them all when it holds its corners, each lifted within `liftError` of where it is. A box flat
  // on an axis, as a straight run of corners gives, has half as many.
  const Vec3 extent = box.Extent();
  const int corners = (extent.x > 0 ? 2 : 1) * (extent.y > 0 ? 2 : 1) * (extent.z > 0 ? 2 : 1);
  for (int k = 0; k < corners; ++k) {
    // The bits of k pick the high side on the axes that have two.
    int bits = k;
    const auto side = [&](float low, float high) {
      if (high == low) return low;
      const bool upper = (bits & 1) != 0;
      bits >>= 1;
      return upper ? high : low;
    };
    const Vec2d q{side(box.minimum.x, box.maximum.x), side(box.minimum.y, box.maximum.y)};
    const double height = side(box.minimum.z, box.maximum.z);
    const Vec3d w = search.grid.Lift(q, height, search.origin, search.unitNormal) - cone.apex;
    const double along = Dot(w, cone.axis);
    const double reach = cone.slope * (along - search.liftError) - search.liftError;
    if (!(reach >= 0 && LengthSquared(w - cone.axis * along) <= reach * reach)) return false;
  }
  return true;
}

void Triangulator::GatherSubtrees(Search& search) {
  // Level by level from the finest, each block's subtree into its parent's; there is no index
  // where the edges are all tested.
  const PlaneGrid& grid = search.grid;
  if (!search.gridCrossings) return;
  for (int level = 1; level + 1 < grid.Levels(); ++level) {
    for (int32_t row = 0; row < grid.LevelRows(level); ++row) {
      for (int32_t column = 0; column < grid.LevelColumns(level); ++column) {
        const Box3& tree = EdgeCellAt(search, level, {column, row}).treeBox;
        if (tree.minimum.x > tree.maximum.x) continue;
        EdgeCellAt(search, level + 1, {column / 2, row / 2}).treeBox.Include(tree);
      }
    }
  }
  search.subtreesWhole = true;
}

int Triangulator::EdgeLevel(const Search& search, Vec2d a, Vec2d b) {
  // Blocks as wide as the segment with the margin on both sides: it passes near no more than two
  // of them across and two along. The finest are twice as wide as the cells, for a quarter of the
  // room: about as wide as a boundary edge is long.
  const double extent = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 2 * search.margin;
  int level = 1;
  while (level + 1 < search.grid.Levels() && search.grid.BlockSize(level) < extent) ++level;
  return level;
}

bool Triangulator::RegisterEdge(Search& search, uint32_t edge) const {
  if (!search.gridCrossings) return true;
  const uint32_t from = halfEdges_[edges_[edge]].owner, to = End(edges_[edge]);
  // The end more edges leave is the one whose edges may be passed over together.
  const uint32_t hub = vertices_[from].degree >= vertices_[to].degree ? from : to;
  const Vec2d a = search.projected[from], b = search.projected[to];
  const int level = EdgeLevel(search, a, b);
  search.coarsestEdges = std::max(search.coarsestEdges, level);
  // Boxes are kept in the plane, with z 0; a projected float position is a float.
  const Vec3 ends[] = {MakeVec3(a.x, a.y, 0), MakeVec3(b.x, b.y, 0)};
  bool stored = true;
  search.grid.ForEachBlockNear(level, a, b, search.margin, [&](PlaneGrid::Cell block) {
    EdgeCell& cell = EdgeCellAt(search, level, block);
    if (cell.hub == kNone && vertices_[hub].degree >= kHubDegree) cell.hub = hub;
    const bool fromHub = cell.hub == from || cell.hub == to;
    uint32_t& newest = fromHub ? cell.hubEdges : cell.edges;
    stored = Push(search.links, EdgeLink{edge, newest, a.As<float>(), b.As<float>()});
    if (!stored) return false;
    newest = static_cast<uint32_t>(search.links.size() - 1);
    Box3& box = fromHub ? cell.hubBox : cell.edgesBox;
    for (const Vec3 end : ends) box.Include(end);
    // The block and the coarser ones over it hold the edge in their subtrees. A subtree's box
    // holds those of the subtrees inside it, so the first that already holds the edge ends the
    // climb. Until the boundary is all in, only the block's own box is widened.
    PlaneGrid::Cell over = block;
    const int top = search.subtreesWhole ? search.grid.Levels() : level + 1;
    for (int up = level; up < top; ++up) {
      Box3& tree = EdgeCellAt(search, up, over).treeBox;
      const Box3 before = tree;
      for (const Vec3 end : ends) tree.Include(end);
      if (tree == before) break;
      over = {over.column / 2, over.row / 2};
    }
    return true;
  });
  return stored;
}

bool Triangulator::LookFurther(Search& search, uint32_t vertex) const {
  // The candidates from `vertex` to higher vertices in the next rings of cells round its own, by
  // length; a vertex found closed draws no more. A look that finds none takes twice the rings the
  // next time, so that a vertex whose partners lie far off, as along a comb's spine, reaches them
  // in a few looks: what a stream has found is tried in its turn, however early it was found.
  Stream& stream = search.streams[vertex];
  const PlaneGrid::Cell centre = search.grid.CellOf(search.projected[vertex]);
  search.gathered.Truncate(0);
  bool stored = true;
  const auto gather = [&](uint32_t cell) {
    // A cell lists its vertices by index: start past this one.
    uint32_t* const listed = search.cellVertices.begin();
    uint32_t* const end = listed + search.cellEnd[cell];
    uint32_t* kept = std::upper_bound(listed + search.cellStart[cell], end, vertex);
    for (const uint32_t* k = kept; k != end; ++k) {
      const uint32_t other = *k;
      // A vertex found closed stays so, and leaves the cell's list.
      if (vertices_[other].closed) continue;
      *kept++ = other;
      if (EntersBoth(vertex, other) == Test::No || Connected(vertex, other) ||
          BlockedAtStart(search, vertex, other)) {
        continue;
      }
      const double length = Length((PositionOf(other) - PositionOf(vertex)).As<double>());
      stored = stored && Push(search.gathered, Candidate{length, vertex, other});
    }
    if (kept != end) {
      search.cellEnd[cell] = static_cast<uint32_t>(kept - listed);
      Summarise(search, cell);
    }
  };
  // The next `step` rings, or those left on the grid.
  const int32_t lastRing = search.grid.LastRing(centre);
  const bool onGrid = stream.ring + stream.step <= lastRing;
  const int32_t nearest = stream.ring + 1, furthest = std::min(stream.ring + stream.step, lastRing);
  if (search.grid.CellsInRings(centre, nearest, furthest) <= kCellsWorthTheBlocks) {
    for (int32_t ring = nearest; ring <= furthest; ++ring) {
      (void)search.grid.ForEachCellOnRing(centre, ring, gather);
    }
  } else {
    // A block is passed over when it holds no vertex above this one, or when all it holds lie
    // where an edge from this one already runs.
    if (!search.blocksKept && !KeepBlocks(search)) return false;
    std::array<Cone, kHubDegree> cones;
    const size_t coneCount = RefusingCones(search, vertex, cones);
    const auto enter = [&](int level, uint32_t index) {
      if (level == 0) {
        const uint32_t end = search.cellEnd[index];
        return end > search.cellStart[index] && search.cellVertices[end - 1] > vertex;
      }
      const Block& held = search.blocks[index - search.grid.CellCount()];
      if (held.top <= vertex + 1) return false;
      return level < kLevelWorthABox ||
             std::none_of(cones.begin(), cones.begin() + coneCount,
                          [&](const Cone& cone) { return Holds(search, cone, held.box); });
    };
    search.grid.ForEachCellInRings(centre, nearest, furthest, enter, gather);
  }
  stream.ring = onGrid ? stream.ring + stream.step : std::max(stream.ring, lastRing) + 1;
  const int32_t ring = stream.ring;
  stream.step = search.gathered.empty() ? std::min(2 * stream.step, kLongestLook) : 1;
  if (!stored) return false;
  const auto sooner = [](const Candidate& x, const Candidate& y) { return kLater(y, x); };
  std::ranges::sort(search.gathered, sooner);

  // Merged with those still waiting into a run at the end, the room of runs given up reclaimed
  // once it outweighs the rest.
  if (search.pending.size() > 2 * search.live + 4096) {
    RecordPool<Candidate> packed;
    if (!packed.Reserve(2 * search.live + search.gathered.size())) return false;
    for (Stream& other : search.streams) {
      const auto first = static_cast<uint32_t>(packed.size());
      (void)packed.Append(std::span(search.pending.begin() + other.first, other.end - other.first));
      other.first = first;
      other.end = static_cast<uint32_t>(packed.size());
    }
    search.pending = std::move(packed);
  }
  const size_t start = search.pending.size(), waiting = stream.end - stream.first;
  const size_t total = start + waiting + search.gathered.size();
  if (total > search.pending.Capacity() &&
      !search.pending.Reserve(std::max(total, 2 * search.pending.Capacity()))) {
    return false;
  }
  if (!search.pending.Resize(total)) return false;
  Candidate* const run = search.pending.begin();
  std::merge(run + stream.first, run + stream.end, search.gathered.begin(), search.gathered.end(),
             run + start, sooner);
  search.live += search.gathered.size();
  stream.first = static_cast<uint32_t>(start);
  stream.end = static_cast<uint32_t>(total);

  // Every vertex beyond this ring is more than `ring` cells away on the grid, and so in space;
  // the bound sits a little short of that, below the rounding of the lengths.
  stream.bound = onGrid ? (ring * search.grid.CellSize() - search.slack) * (1 - 1e-6) : HUGE_VAL;
  return QueueNext(search, vertex);
}

bool Triangulator::BlockedAtStart(const Search& search, uint32_t a, uint32_t b) const {
  // Where a line test could fail, the first edge to fail or cross decides, so the diagonal must
  // wait for its turn. A hub's ring is left to the diagonal's own test: walking it for every
  // candidate from the hub would cost as much as that test saves.
  const uint32_t head = vertices_[a].ring;
  if (!search.gridCrossings || head == kNone || vertices_[a].degree >= kHubDegree) return false;
  // Only an edge that leaves `a` along the diagonal can stop it there; the diagonal's own line is
  // made for those alone.
  const Vec3d offset = (PositionOf(b) - PositionOf(a)).As<double>();
  const double length = Length(offset);
  // Two corners on one point pinch the polygon there, and are never joined.
  if (length == 0) return true;
  const Leaving way = WayOut(search, a, offset / length, length);
  std::optional<Segment> segment;
  uint32_t h = head;
  do {
    if (MayLeaveAlong(h, way)) {
      // All corners apart, the test meets an edge from a corner of the diagonal only where the
      // two overlap there, which passes near.
      if (search.distinctCorners) {
        if (OverlapAtCorner(PositionOf(a), PositionOf(End(h)), PositionOf(b))) return true;
      } else {
        if (!segment) segment = MakeSegment(a, b);
        if (!segment) return true;
        if (Crosses(h, *segment) == Test::Yes && PassesNear(search, h / 2, *segment)) return true;
      }
    }
    h = halfEdges_[h].next;
  } while (h != head);
  return false;
}

bool Triangulator::MayOverlap(const Search& search, uint32_t halfEdge,
                              const Segment& segment) const {
  // The edge and the segment share the corner, and the line test meets them only where they leave
  // it the same way and the far end of the shorter lies on the longer: within the touching
  // distance, which is no more than the margin. Where the far ends are not three distinct corners
  // the test takes other corners, so it must run.
  const HalfEdge& e = halfEdges_[halfEdge];
  const bool fromCorner = e.owner == segment.from;
  const uint32_t far = fromCorner ? segment.to : segment.from;
  const Vertex& corner = vertices_[e.owner];
  const Vertex& end = vertices_[End(halfEdge)];
  const Vertex& other = vertices_[far];
  if (!search.distinctCorners && (other.input.modelVertex == end.input.modelVertex ||
                                  other.input.modelVertex == corner.input.modelVertex ||
                                  end.input.modelVertex == corner.input.modelVertex ||
                                  other.input.position == end.input.position ||
                                  other.input.position == corner.input.position)) {
    return true;
  }
  // As the test measures them, so that the two agree on which way they leave.
  const Vec3d u = (end.input.position - corner.input.position).As<double>();
  const Vec3d w = (other.input.position - corner.input.position).As<double>();
  if (Dot(u, w) <= 0) return false;
  // Above the rounding of the test's own sums. The walk round a hub's ring takes only the edges
  // this can pass, by the angle it allows.
  const double reach = 2 * search.margin * std::sqrt(std::max(Dot(u, u), Dot(w, w)));
  return LengthSquared(Cross(u, w)) <= reach * reach;
}

Triangulator::Leaving Triangulator::WayOut(const Search& search, uint32_t corner, Vec3d direction,
                                           double length) const {
  // Overlapping, an edge and the segment leave at an angle whose sine is at most the touching
  // distance over the shorter of them; the float directions are within far less than a millionth
  // of the true ones. Where corners share a place or a model vertex, the test may take other
  // corners than the one they leave, so any edge may overlap.
  const double sine =
      search.distinctCorners
          ? search.margin / std::min(vertices_[corner].shortest, length) + kDirectionRounding
          : 1;
  return {direction, sine};
}

bool Triangulator::MayLeaveAlong(uint32_t halfEdge, const Leaving& way) const {
  return way.sine >= 1 || LengthSquared(Cross(halfEdges_[halfEdge].direction.As<double>(),
                                              way.direction)) <= way.sine * way.sine;
}

bool Triangulator::QueueNext(Search& search, uint32_t vertex) const {
  // A stream's next is its shortest candidate once nothing unseen can be shorter, else a mark to
  // look further when the search gets that far.
  const Stream& stream = search.streams[vertex];
  Candidate next{stream.bound, vertex, kNone};
  if (stream.first < stream.end && search.pending[stream.first].length <= stream.bound) {
    next = search.pending[stream.first];
  } else if (stream.bound == HUGE_VAL) {
    return true;
  }
  if (!Push(search.queue, next)) return false;
  std::ranges::push_heap(search.queue, kLater);
  return true;
}

Triangulator::Test Triangulator::CrossesNear(Search& search, const Segment& segment) const {
  if (!search.gridCrossings) {
    // Each edge in the order they came, as the first to cross or to fail decides.
    for (uint32_t edge = 0; edge < EdgeCount(); ++edge) {
      const Test crossing = Crosses(edges_[edge], segment);
      if (crossing == Test::Failed) return crossing;
      if (crossing == Test::Yes && PassesNear(search, edge, segment)) return crossing;
    }
    return Test::No;
  }
  // On the grid no line test can fail, so the first crossing met decides, and the edges near the
  // diagonal may be met in any order.
  if (++search.query == 0) {
    std::ranges::fill(search.seen, 0u);
    search.query = 1;
  }
  search.queryFrom = search.projected[segment.from];
  search.queryTo = search.projected[segment.to];
  const double length = Length(search.queryTo - search.queryFrom);
  search.queryReach = 2 * search.margin * length;
  search.queryRounding = search.slack * length;
  const double reach = search.margin + search.slack;
  search.queryLow = {std::min(search.queryFrom.x, search.queryTo.x) - reach,
                     std::min(search.queryFrom.y, search.queryTo.y) - reach};
  search.queryHigh = {std::max(search.queryFrom.x, search.queryTo.x) + reach,
                      std::max(search.queryFrom.y, search.queryTo.y) + reach};
  if (const Test crossing = CrossesInCells(search, segment); crossing != Test::No) {
    return crossing;
  }
  // The edges from the diagonal's own ends lie in the cells of those ends, and are met round their
  // rings where either end is the cell's hub.
  for (const uint32_t end : {segment.from, segment.to}) {
    if (const Test crossing = CrossesAtEnd(search, end, segment); crossing != Test::No) {
      return crossing;
    }
  }
  return Test::No;
}

Triangulator::Test Triangulator::CrossesAtEnd(Search& search, uint32_t end,
                                              const Segment& segment) const {
  const Vertex& vertex = vertices_[end];
  const uint32_t head = vertex.ring;
  if (head == kNone) return Test::No;
  // Round a fan's hub, most of the edges leave far from the diagonal's way. The line test meets
  // an edge from this end only where the two overlap here, and never fails, so each edge's answer
  // stands on its own, and any order of them finds whether one stops the diagonal.
  const Vec3 out = end == segment.from ? segment.direction : -segment.direction;
  const Leaving way = WayOut(search, end, out.As<double>(), segment.length);
  const auto crosses = [&](uint32_t h) {
    // An edge's halves are made in pairs, one pair to an edge.
    if (!MayLeaveAlong(h, way) || !MayOverlap(search, h, segment)) return Test::No;
    return CrossesUnseen(search, h / 2, segment);
  };
  // All corners apart, an edge that may overlap leaves the diagonal's way, in space, at an angle
  // whose sine is within the way's, and within twice the margin over the shorter of the two: each
  // with the rounding of the two float directions, or of the two float offsets, it is measured
  // from.
  const double overlapSine = 2 * search.margin / std::min(vertex.shortest, segment.length);
  const double sine =
      std::min(way.sine + 4 * kDirectionRounding, overlapSine * (1 + 1e-9) + 4 * kPositionRounding);
  const uint32_t far = end == segment.from ? segment.to : segment.from;
  const Vec3d along = PositionOf(far).As<double>() - PositionOf(end).As<double>();
  const std::optional<uint32_t> place =
      search.distinctCorners && vertex.degree >= kHubDegree && sine <= kWidestWalkedCone
          ? PlaceFromFinger(end, along)
          : std::nullopt;
  if (!place) {
    uint32_t h = head;
    do {
      if (const Test crossing = crosses(h); crossing != Test::No) return crossing;
      h = halfEdges_[h].next;
    } while (h != head);
    return Test::No;
  }
  // Both near the plane, such an edge also points the diagonal's way seen along the normal, within
  // a little more. The ring runs clockwise in the true order of the angles, so those edges lie on
  // either side of the diagonal's place, and the walk each way ends at the first edge that surely
  // turns further.
  const ClockwiseOrder order(normal_.As<double>(), Offset(head));
  const double seen = sine / (1 - 2 * ClockwiseOrder::kSteepest * ClockwiseOrder::kSteepest);
  const auto outside = [&](uint32_t h) { return order.TurnsFurther(along, Offset(h), seen); };
  uint32_t walked = 0;
  for (uint32_t h = *place; walked < vertex.degree && !outside(h); h = halfEdges_[h].next) {
    if (const Test crossing = crosses(h); crossing != Test::No) return crossing;
    ++walked;
  }
  for (uint32_t h = halfEdges_[*place].previous; walked < vertex.degree && !outside(h);
       h = halfEdges_[h].previous) {
    if (const Test crossing = crosses(h); crossing != Test::No) return crossing;
    ++walked;
  }
  return Test::No;
}

Triangulator::Test Triangulator::CrossesInChain(Search& search, uint32_t newest, const Box3& box,
                                                const Segment& segment) const {
  if (newest == kNone || BeyondReach(search, box)) return Test::No;
  for (uint32_t link = newest; link != kNone; link = search.links[link].next) {
    // An edge's answer is the same in every cell it is met in, so it is asked once, whether it
    // lies far off or not. The link's own copy of the ends, the edge's projected float ends,
    // spares looking them up for the edges far off.
    const EdgeLink& at = search.links[link];
    if (search.seen[at.edge] == search.query) continue;
    search.seen[at.edge] = search.query;
    if (FarFrom(search, at.from.As<double>(), at.to.As<double>())) continue;
    if (const Test crossing = CrossesOnce(search, at.edge, segment); crossing != Test::No) {
      return crossing;
    }
  }
  return Test::No;
}

Triangulator::Test Triangulator::CrossesInBlock(Search& search, const EdgeCell& cell,
                                                const Segment& segment) const {
  // A chain from an end of the diagonal is met round that end's ring.
  if (const Test crossing = CrossesInChain(search, cell.edges, cell.edgesBox, segment);
      crossing != Test::No) {
    return crossing;
  }
  const bool fromEnd = cell.hub == segment.from || cell.hub == segment.to;
  return fromEnd ? Test::No : CrossesInChain(search, cell.hubEdges, cell.hubBox, segment);
}

bool Triangulator::SubtreeNear(const Search& search, int level, PlaneGrid::Cell block) {
  return !BeyondReach(search, EdgeCellAt(search, level, block).treeBox) &&
         search.grid.MayPassNear(level, block, search.queryFrom, search.queryTo,
                                 search.margin + search.slack);
}

Triangulator::Test Triangulator::CrossesInSubtree(Search& search, int level, PlaneGrid::Cell block,
                                                  const Segment& segment) const {
  // Depth first, each subtree passed over whole where it lies beyond the reach of the diagonal,
  // the children on the side of the diagonal's start first: most diagonals that are refused are
  // stopped near one of their ends.
  const PlaneGrid& grid = search.grid;
  const bool leftwards = search.queryTo.x < search.queryFrom.x;
  const bool downwards = search.queryTo.y < search.queryFrom.y;
  // Left unset, as only what is pushed is read: no default values, nor a cell's.
  struct Pending {
    int level;
    int32_t column, row;
  };
  // Each block taken leaves at most three of its four children waiting.
  std::array<Pending, 3 * PlaneGrid::kMostLevels + 1> pending;
  size_t waiting = 0;
  pending[waiting++] = {level, block.column, block.row};
  while (waiting > 0) {
    const Pending next = pending[--waiting];
    const PlaneGrid::Cell at{next.column, next.row};
    if (const Test crossing = CrossesInBlock(search, EdgeCellAt(search, next.level, at), segment);
        crossing != Test::No) {
      return crossing;
    }
    // The finest blocks of the index are those of level 1.
    if (next.level == 1) continue;
    // Pushed last first, so that the child on the start's side is taken first.
    const int finer = next.level - 1;
    for (int32_t k = 3; k >= 0; --k) {
      const PlaneGrid::Cell child{2 * at.column + ((k >> 1) ^ (leftwards ? 1 : 0)),
                                  2 * at.row + ((k & 1) ^ (downwards ? 1 : 0))};
      if (child.column < grid.LevelColumns(finer) && child.row < grid.LevelRows(finer) &&
          SubtreeNear(search, finer, child)) {
        pending[waiting++] = {finer, child.column, child.row};
      }
    }
  }
  return Test::No;
}

Triangulator::Test Triangulator::CrossesInCells(Search& search, const Segment& segment) const {
  const PlaneGrid& grid = search.grid;
  const Vec2d a = search.queryFrom, b = search.queryTo;
  const bool leftwards = b.x < a.x, downwards = b.y < a.y;
  // The edges no longer than the diagonal lie in the cells of its own level and the finer cells
  // inside them that it passes near. The cells that the diagonal's box, widened by the margin,
  // covers on its own level are no more than two across and two along, taken from its start.
  const int own = EdgeLevel(search, a, b);
  PlaneGrid::Cell low = grid.BlockOf(own, search.queryLow);
  PlaneGrid::Cell high = grid.BlockOf(own, search.queryHigh);
  for (int32_t column = 0; column <= high.column - low.column; ++column) {
    for (int32_t row = 0; row <= high.row - low.row; ++row) {
      const PlaneGrid::Cell cell{leftwards ? high.column - column : low.column + column,
                                 downwards ? high.row - row : low.row + row};
      if (!SubtreeNear(search, own, cell)) continue;
      if (const Test crossing = CrossesInSubtree(search, own, cell, segment);
          crossing != Test::No) {
        return crossing;
      }
    }
  }
  // The longer edges, each in the few cells of the level it fits that it passes near: on each
  // coarser level the cells halved. The levels above the coarsest that holds one have none.
  for (int level = own + 1; level <= search.coarsestEdges; ++level) {
    low = {low.column / 2, low.row / 2};
    high = {high.column / 2, high.row / 2};
    for (int32_t column = low.column; column <= high.column; ++column) {
      for (int32_t row = low.row; row <= high.row; ++row) {
        if (const Test crossing =
                CrossesInBlock(search, EdgeCellAt(search, level, {column, row}), segment);
            crossing != Test::No) {
          return crossing;
        }
      }
    }
  }
  return Test::No;
}

bool Triangulator::Apart(const Search& search, Vec2d low, Vec2d high) {
  return high.x < search.queryLow.x || low.x > search.queryHigh.x || high.y < search.queryLow.y ||
         low.y > search.queryHigh.y;
}

bool Triangulator::BeyondReach(const Search& search, const Box3& box) {
  const Vec2d low{box.minimum.x, box.minimum.y}, high{box.maximum.x, box.maximum.y};
  // A box with nothing in it lies beyond everything.
  if (low.x > high.x || Apart(search, low, high)) return true;
  // The side of a point is linear in it, so over the box it lies between those of the corners.
  const Vec2d along = search.queryTo - search.queryFrom;
  const auto side = [&](double x, double y) {
    return Cross(along, Vec2d{x, y} - search.queryFrom);
  };
  const double s0 = side(low.x, low.y), s1 = side(high.x, low.y), s2 = side(low.x, high.y),
               s3 = side(high.x, high.y);
  const double reach = search.queryReach + search.queryRounding;
  return std::min({s0, s1, s2, s3}) > reach || std::max({s0, s1, s2, s3}) < -reach;
}

Triangulator::Test Triangulator::CrossesUnseen(Search& search, uint32_t edge,
                                               const Segment& segment) const {
  if (search.seen[edge] == search.query) return Test::No;
  search.seen[edge] = search.query;
  return FarFrom(search, search.projected[halfEdges_[edges_[edge]].owner],
                 search.projected[End(edges_[edge])])
             ? Test::No
             : CrossesOnce(search, edge, segment);
}

Triangulator::Test Triangulator::CrossesOnce(const Search& search, uint32_t edge,
                                             const Segment& segment) const {
  const Test crossing = Crosses(edges_[edge], segment);
  return crossing == Test::Yes && !PassesNear(search, edge, segment) ? Test::No : crossing;
}

bool Triangulator::FarFrom(const Search& search, Vec2d p0, Vec2d p1) {
  // An edge wholly beyond the diagonal's ends, across or along, does not pass near it: the cheaper
  // to see, and the commoner among the edges of the cells a diagonal passes.
  if (Apart(search, {std::min(p0.x, p1.x), std::min(p0.y, p1.y)},
            {std::max(p0.x, p1.x), std::max(p0.y, p1.y)})) {
    return true;
  }
  const Vec2d along = search.queryTo - search.queryFrom;
  const double side0 = Cross(along, p0 - search.queryFrom);
  const double side1 = Cross(along, p1 - search.queryFrom);
  // Nor does one wholly to one side of the diagonal's line, seen along the normal, by more than the
  // margin (twice it, for the rounding).
  return (side0 > search.queryReach && side1 > search.queryReach) ||
         (side0 < -search.queryReach && side1 < -search.queryReach);
}

bool Triangulator::PassesNear(const Search& search, uint32_t edge, const Segment& segment) const {
  // Where a face is not flat, the line test also meets edges far apart whose lines pass close in
  // space; seen along the normal, those do not cross.
  const uint32_t half = edges_[edge];
  return SegmentDistance(search.projected[halfEdges_[half].owner], search.projected[End(half)],
                         search.projected[segment.from],
                         search.projected[segment.to]) <= search.margin;
}

TriangulationStatus Triangulator::TryDiagonal(Search& search, const Candidate& candidate) {
  // The cheap tests first: only a diagonal that passes them all is placed, whatever their order.
  // A vertex found closed stays so, as nothing can enter its triangles, so that finding can wait
  // until the vertex is asked about on its own.
  if (vertices_[candidate.a].closed || vertices_[candidate.b].closed) {
    return TriangulationStatus::Done;
  }
  if (IsClosed(candidate.a) || IsClosed(candidate.b)) return TriangulationStatus::Done;
  // Two corners on one point pinch the polygon there, and no diagonal joins them.
  const std::optional<Segment> segment = MakeSegment(candidate.a, candidate.b);
  if (!segment) return TriangulationStatus::Done;
  // The boundary let the diagonal in at both ends when it was gathered, unless an end has no
  // boundary to ask.
  const auto bounded = [&](uint32_t v) {
    return vertices_[v].back != kNone && vertices_[v].leaving != kNone;
  };
  if (!bounded(candidate.a) || !bounded(candidate.b)) return TriangulationStatus::Failed;
  const Test crossing = CrossesNear(search, *segment);
  if (crossing == Test::Failed) return TriangulationStatus::Failed;
  if (crossing == Test::Yes) return TriangulationStatus::Done;
  if (!AddEdge(*segment, false) || !RegisterEdge(search, EdgeCount() - 1)) {
    return TriangulationStatus::OutOfMemory;
  }
  return TriangulationStatus::Done;
}

TriangulationStatus Triangulator::PlaceDiagonals() {
  Search search;
  if (!StartSearch(search)) return TriangulationStatus::OutOfMemory;
  for (uint32_t taken = 1; !search.queue.empty() && EdgeCount() < edgeCapacity_; ++taken) {
    // A face of many corners can take long: the host may stop it.
    if (taken % kCandidatesPerPoll == 0 && PollAbortRequest()) return TriangulationStatus::Aborted;
    std::ranges::pop_heap(search.queue, kLater);
    const Candidate candidate = search.queue.Back();
    search.queue.Truncate(search.queue.size() - 1);
    Stream& stream = search.streams[candidate.a];
    const auto closeStream = [&] {
      search.live -= stream.end - stream.first;
      stream.first = stream.end;
    };
    // A vertex whose wedges are all triangles has nothing more to try. Before a stream looks
    // further, its vertex is asked: the candidates that would have found it closed may all have
    // been passed over as they were gathered.
    if (vertices_[candidate.a].closed || (candidate.b == kNone && IsClosed(candidate.a))) {
      closeStream();
      continue;
    }
    if (candidate.b == kNone) {
      if (!LookFurther(search, candidate.a)) return TriangulationStatus::OutOfMemory;
      continue;
    }
    ++stream.first;
    --search.live;
    if (const TriangulationStatus status = TryDiagonal(search, candidate);
        status != TriangulationStatus::Done) {
      return status;
    }
    if (vertices_[candidate.a].closed) {
      closeStream();
    } else if (!QueueNext(search, candidate.a)) {
      return TriangulationStatus::OutOfMemory;
    }
  }
  return TriangulationStatus::Done;
}

TriangulationStatus Triangulator::WriteTriangles(RecordPool<ConvertedTriangle>& triangles) {
  // A triangulation has (2E - n) / 3 faces; with fewer diagonals, some faces are not triangles.
  const size_t n = vertices_.size();
  const size_t limit = (2 * size_t{EdgeCount()} - std::min<size_t>(n, 2 * EdgeCount())) / 3;
  triangles.Free();
  if (limit > 0 && !triangles.Reserve(limit)) return TriangulationStatus::OutOfMemory;

  bool folded = false;
  for (uint32_t v = 0; v < n; ++v) {
    const uint32_t head = vertices_[v].ring;
    if (head == kNone) continue;
    uint32_t h = head;
    do {
      // The face to the right of h, clockwise: V -> X, then X -> Y, then Y -> V.
      if (!halfEdges_[h].done && triangles.size() < limit) {
        const uint32_t toY = halfEdges_[h].next;
        const uint32_t y = End(toY);
        const uint32_t fromY = Partner(toY);
        const uint32_t yToZ = halfEdges_[fromY].next;
        const uint32_t z = End(yToZ);
        // Only a closed face of three corners is a triangle.
        if (IsTriangle(h)) {
          folded = folded || Folds(v, z, y);
          halfEdges_[h].done = halfEdges_[fromY].done = halfEdges_[Partner(yToZ)].done = true;
          const TriangulationVertex& a = vertices_[v].input;
          const TriangulationVertex& b = vertices_[z].input;
          const TriangulationVertex& c = vertices_[y].input;
          (void)triangles.Append(ConvertedTriangle{{a.modelVertex, b.modelVertex, c.modelVertex},
                                                   {a.corner, b.corner, c.corner}});
        }
      }
      h = halfEdges_[h].next;
    } while (h != head);
  }
  // A polygon left with a face that is not a triangle is not triangulated, however much of it is;
  // nor is one whose parts no edges join, each of them ringed by triangles, nor one with a
  // triangle turned over, which overlaps its neighbours.
  const bool tiled = !folded && roots_.size() == 1 &&
                     std::ranges::all_of(halfEdges_, [](const HalfEdge& e) { return e.done; });
  if (!tiled) {
    triangles.Free();
    return TriangulationStatus::Failed;
  }
  return TriangulationStatus::Done;
}

/// A face being split by its ears. A corner keeps its place in the face's order while others are
/// cut, so that of two ears the one in the earlier place comes first in the order.
struct Triangulator::EarRoom {
  struct Corner {
    uint32_t vertex = 0;
    uint32_t previous = 0, next = 0;  ///< The places of its neighbours that remain.
    bool cut = false;
    /// Changes with the neighbours, leaving the ears queued before it stale.
    uint32_t stamp = 0;
    double fullness = 0;  ///< Of its ear, while it turns the face's way.
    Vec2d projected;      ///< Seen along the grid's dropped axis.
    // An ear whose triangle holds another corner waits on that corner until it is cut: the
    // corners that wait on one are linked both ways, so that one can leave when its neighbours
    // change.
    uint32_t blocker = kNone;
    /// The corner it last waited on: as its neighbours change, that corner is often still inside.
    uint32_t lastBlocker = kNone;
    uint32_t firstWaiting = kNone, nextWaiting = kNone, previousWaiting = kNone;
  };
  struct Ear {
    double fullness = 0;
    uint32_t place = 0;
    uint32_t stamp = 0;
  };
  /// Queue order, the top last: the fullest, of ears as full the one in the earliest place.
  static constexpr auto kBefore = [](const Ear& x, const Ear& y) {
    return x.fullness != y.fullness ? x.fullness < y.fullness : x.place > y.place;
  };

  void Wait(uint32_t place, uint32_t on) {
    Corner& corner = corners[place];
    corner.blocker = on;
    corner.lastBlocker = on;
    corner.previousWaiting = kNone;
    corner.nextWaiting = corners[on].firstWaiting;
    if (corner.nextWaiting != kNone) corners[corner.nextWaiting].previousWaiting = place;
    corners[on].firstWaiting = place;
  }
  void StopWaiting(uint32_t place) {
    Corner& corner = corners[place];
    if (corner.blocker == kNone) return;
    if (corner.previousWaiting != kNone) {
      corners[corner.previousWaiting].nextWaiting = corner.nextWaiting;
    } else {
      corners[corner.blocker].firstWaiting = corner.nextWaiting;
    }
    if (corner.nextWaiting != kNone) {
      corners[corner.nextWaiting].previousWaiting = corner.previousWaiting;
    }
    corner.blocker = kNone;
  }
  [[nodiscard]] bool Queue(uint32_t place) {
    const Corner& corner = corners[place];
    if (!Push(queue, Ear{corner.fullness, place, corner.stamp})) return false;
    std::push_heap(queue.begin(), queue.end(), kBefore);
    return true;
  }

  RecordPool<uint32_t> order;  ///< The face's vertices, in the order its sides run.
  RecordPool<bool> seen;       ///< By vertex: met on the face's walk so far.
  RecordPool<Corner> corners;  ///< By place in `order`.
  size_t remaining = 0;
  RecordPool<Ear> queue;  ///< A heap in `kBefore` order.
  // The places of the corners in each cell of the grid, those of cell i from cellStart[i] to
  // cellStart[i + 1].
  PlaneGrid grid;
  RecordPool<uint32_t> cellStart;
  RecordPool<uint32_t> cellPlaces;
  double lowest = 0, highest = 0;  ///< The corners' heights.
  double largest = 0;              ///< The largest coordinate of a corner.
};

bool Triangulator::GatherFace(uint32_t halfEdge, EarRoom& room) const {
  // The face's corners in the order its sides run, each side followed at its end by the half-edge
  // after its partner.
  RecordPool<uint32_t>& order = room.order;
  order.Truncate(0);
  const uint32_t first = halfEdges_[halfEdge].next;
  uint32_t side = first;
  bool simple = true;
  do {
    const uint32_t corner = halfEdges_[side].owner;
    simple = !room.seen[corner] && order.Append(corner);
    if (!simple) break;
    room.seen[corner] = true;
    side = halfEdges_[Partner(side)].next;
  } while (side != first && order.size() < order.Capacity());
  for (const uint32_t corner : order) room.seen[corner] = false;
  return simple && side == first && order.size() > 3;
}

bool Triangulator::StartEars(EarRoom& room) const {
  const auto k = static_cast<uint32_t>(room.order.size());
  room.corners.Truncate(0);
  if (!room.corners.Resize(k)) return false;
  room.remaining = k;
  const int dropped = PlaneGrid::DroppedAxis(normal_);
  const Vec3d normal = normal_.As<double>();
  const Vec3d unit = normal / Length(normal);
  Vec2d low{HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL};
  room.lowest = HUGE_VAL;
  room.highest = -HUGE_VAL;
  room.largest = 0;
  for (uint32_t place = 0; place < k; ++place) {
    EarRoom::Corner& corner = room.corners[place];
    corner.vertex = room.order[place];
    corner.previous = place == 0 ? k - 1 : place - 1;
    corner.next = place + 1 == k ? 0 : place + 1;
    const Vec3 p = PositionOf(corner.vertex);
    corner.projected = PlaneGrid::Project(dropped, p);
    const double height = Dot(p.As<double>(), unit);
    low = {std::min(low.x, corner.projected.x), std::min(low.y, corner.projected.y)};
    high = {std::max(high.x, corner.projected.x), std::max(high.y, corner.projected.y)};
    room.lowest = std::min(room.lowest, height);
    room.highest = std::max(room.highest, height);
    room.largest = std::max(
        {room.largest, std::abs(double{p.x}), std::abs(double{p.y}), std::abs(double{p.z})});
  }

  // Cells about as wide as a side of the face, the corners listed by cell.
  double perimeter = 0;
  for (const EarRoom::Corner& corner : room.corners) {
    perimeter += Length(corner.projected - room.corners[corner.previous].projected);
  }
  room.grid = PlaneGrid(dropped, low, high, perimeter / k, size_t{2} * k);
  const uint32_t cells = room.grid.CellCount();
  room.cellStart.Truncate(0);
  if (!room.cellStart.Resize(size_t{cells} + 1) || !room.cellPlaces.Resize(k)) return false;
  const auto cellOf = [&](uint32_t place) {
    return room.grid.IndexOf(room.grid.CellOf(room.corners[place].projected));
  };
  for (uint32_t place = 0; place < k; ++place) ++room.cellStart[cellOf(place)];
  for (uint32_t cell = 1; cell < cells; ++cell) room.cellStart[cell] += room.cellStart[cell - 1];
  for (uint32_t place = k; place-- > 0;) room.cellPlaces[--room.cellStart[cellOf(place)]] = place;
  room.cellStart[cells] = k;

  room.queue.Truncate(0);
  for (uint32_t place = 0; place < k; ++place) {
    if (!OfferEar(room, place)) return false;
  }
  return true;
}

bool Triangulator::OfferEar(EarRoom& room, uint32_t place) const {
  // The fullest ear has its area largest for its base: a corner that sits on the line of its
  // neighbours within the rounding would make a triangle of no area.
  EarRoom::Corner& corner = room.corners[place];
  const uint32_t a = room.corners[corner.previous].vertex, b = corner.vertex;
  const uint32_t c = room.corners[corner.next].vertex;
  const double area = -Turn(a, c, b);
  if (area <= 0) return true;
  const double base = Length((PositionOf(c) - PositionOf(a)).As<double>());
  corner.fullness = area / (base * base);
  return room.Queue(place);
}

std::optional<uint32_t> Triangulator::CornerInside(const EarRoom& room, uint32_t place) const {
  const EarRoom::Corner& corner = room.corners[place];
  const EarRoom::Corner& previous = room.corners[corner.previous];
  const EarRoom::Corner& next = room.corners[corner.next];
  const uint32_t a = previous.vertex, b = corner.vertex, c = next.vertex;
  const auto inside = [&](uint32_t other) {
    const EarRoom::Corner& p = room.corners[other];
    if (p.cut || other == place || other == corner.previous || other == corner.next) return false;
    return Turn(a, c, p.vertex) <= 0 && Turn(c, b, p.vertex) <= 0 && Turn(b, a, p.vertex) <= 0;
  };
  if (corner.lastBlocker != kNone && inside(corner.lastBlocker)) return corner.lastBlocker;

  // Seen along the normal, a corner inside lies in the triangle's shadow on the plane across it;
  // seen along the dropped axis, then, within the triangle widened by how far apart the corners
  // lie along the normal. The test's rounding can take in a corner a little further out: a share
  // of the coordinates, more where a side's shadow is short.
  const Vec3d unit = normal_.As<double>() / Length(normal_.As<double>());
  const auto shadow = [&](uint32_t from, uint32_t to) {
    return Length(Cross((PositionOf(to) - PositionOf(from)).As<double>(), unit));
  };
  const double shortest = std::min({shadow(a, c), shadow(c, b), shadow(b, a)});
  const double spread = room.highest - room.lowest;
  double margin = spread + kEarRounding * room.largest * (1 + spread / shortest);
  if (!std::isfinite(margin)) margin = HUGE_VAL;

  const Vec2d pa = previous.projected, pb = corner.projected, pc = next.projected;
  const PlaneGrid::Cell low = room.grid.CellOf(
      {std::min({pa.x, pb.x, pc.x}) - margin, std::min({pa.y, pb.y, pc.y}) - margin});
  const PlaneGrid::Cell high = room.grid.CellOf(
      {std::max({pa.x, pb.x, pc.x}) + margin, std::max({pa.y, pb.y, pc.y}) + margin});
  for (int32_t row = low.row; row <= high.row; ++row) {
    for (int32_t column = low.column; column <= high.column; ++column) {
      const uint32_t cell = room.grid.IndexOf({column, row});
      for (uint32_t i = room.cellStart[cell]; i < room.cellStart[cell + 1]; ++i) {
        if (inside(room.cellPlaces[i])) return room.cellPlaces[i];
      }
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> Triangulator::NextEar(EarRoom& room) const {
  // Ears come off the queue fullest first. One whose corner is cut, or whose neighbours changed
  // since it was queued, is stale; one whose triangle holds a corner waits for that corner to be
  // cut, as no other cut empties its triangle.
  while (!room.queue.empty()) {
    std::pop_heap(room.queue.begin(), room.queue.end(), EarRoom::kBefore);
    const EarRoom::Ear ear = room.queue.Back();
    room.queue.Truncate(room.queue.size() - 1);
    const EarRoom::Corner& corner = room.corners[ear.place];
    if (corner.cut || corner.stamp != ear.stamp) continue;
    const std::optional<uint32_t> inside = CornerInside(room, ear.place);
    if (!inside) return ear.place;
    room.Wait(ear.place, *inside);
  }
  return std::nullopt;
}

bool Triangulator::CutEar(EarRoom& room, uint32_t place) const {
  EarRoom::Corner& corner = room.corners[place];
  corner.cut = true;
  --room.remaining;
  room.corners[corner.previous].next = corner.next;
  room.corners[corner.next].previous = corner.previous;
  while (corner.firstWaiting != kNone) {
    const uint32_t waiting = corner.firstWaiting;
    room.StopWaiting(waiting);
    if (!room.Queue(waiting)) return false;
  }
  // The neighbours have new triangles.
  for (const uint32_t neighbour : {corner.previous, corner.next}) {
    room.StopWaiting(neighbour);
    ++room.corners[neighbour].stamp;
    if (!OfferEar(room, neighbour)) return false;
  }
  return true;
}

bool Triangulator::FillFace(uint32_t halfEdge, EarRoom& room) {
  // A face that meets a corner twice is left as it is.
  if (!GatherFace(halfEdge, room)) return true;
  // Seen along the normal, the face's triangles turn as every triangle of the polygon does.
  // Cut off ears, a corner at a time: a corner that turns the face's way, whose triangle holds no
  // other corner of the face. Of those, the fullest, the first in the face's order of those as
  // full.
  if (!StartEars(room)) return false;
  while (room.remaining > 3) {
    const std::optional<uint32_t> ear = NextEar(room);
    if (!ear) return true;
    const EarRoom::Corner& corner = room.corners[*ear];
    const std::optional<Segment> segment =
        MakeSegment(room.corners[corner.previous].vertex, room.corners[corner.next].vertex);
    if (!segment) return true;
    if (!AddEdge(*segment, false) || !CutEar(room, *ear)) return false;
  }
  return true;
}

bool Triangulator::FillFaces() {
  // What the diagonals leave that is not a triangle: where corners in a straight run are within
  // the touching distance of the diagonals beside them, both diagonals of a sliver can touch them.
  EarRoom room;
  if (!room.order.Reserve(vertices_.size()) || !room.seen.Resize(vertices_.size())) return false;
  for (uint32_t h = 0; h < halfEdges_.size(); ++h) {
    const bool outside = halfEdges_[h].boundary && halfEdges_[h].done;
    if (!outside && !IsTriangle(h) && !FillFace(h, room)) return false;
  }
  return true;
}

double Triangulator::TouchingDistance() const {
  // A face whose corners lie a few tolerances apart would find most of its diagonals touching one:
  // there, corners touch within a share of its shortest edge.
  double shortest = HUGE_VAL;
  for (const uint32_t edge : edges_) shortest = std::min(shortest, Length(Offset(edge)));
  return std::min(kTolerance, shortest * kTouchingShareOfShortestEdge);
}

TriangulationStatus Triangulator::Triangulate(RecordPool<ConvertedTriangle>& triangles) {
  if (vertices_.size() < 3) return TriangulationStatus::Failed;
  if (const TriangulationStatus status = CheckLengths(); status != TriangulationStatus::Done) {
    return status;
  }
  if (!JoinPinches()) return TriangulationStatus::OutOfMemory;
  touching_ = TouchingDistance();
  NoteBoundaries();
  if (const TriangulationStatus status = PlaceDiagonals(); status != TriangulationStatus::Done) {
    return status;
  }
  if (EdgeCount() < edgeCapacity_ && !FillFaces()) return TriangulationStatus::OutOfMemory;
  return WriteTriangles(triangles);
}

}  // namespace loomcast
