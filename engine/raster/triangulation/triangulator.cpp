#include "engine/raster/triangulation/triangulator.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/triangulation/line3.h"

namespace loomcast {

namespace {

constexpr double kTolerance = Triangulator::kTolerance;

/// Whether the extents of two segments on `axis`, each widened by the tolerance, are apart. Every
/// crossing the line test can find lies within both extents on the axis its parameters use.
bool ApartOnAxis(Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, int axis) {
  const double slack = 2 * kTolerance + 1e-6 * (std::abs(a0[axis]) + std::abs(b0[axis]));
  return std::min(a0[axis], a1[axis]) > std::max(b0[axis], b1[axis]) + slack ||
         std::min(b0[axis], b1[axis]) > std::max(a0[axis], a1[axis]) + slack;
}

}  // namespace

TriangulationStatus Triangulator::Reserve(uint32_t vertexCount, uint32_t holeCount) {
  // A triangulated polygon of n vertices and h holes has 2n + 3h - 3 edges.
  const uint64_t capacity = uint64_t{2} * vertexCount + uint64_t{3} * holeCount;
  if (vertexCount < 3 || capacity > UINT32_MAX / 2) return TriangulationStatus::Failed;
  vertexCapacity_ = vertexCount;
  edgeCapacity_ = static_cast<uint32_t>(capacity - 3);
  if (!vertices_.Reserve(vertexCount) || !edges_.Reserve(edgeCapacity_) ||
      !halfEdges_.Reserve(size_t{2} * edgeCapacity_)) {
    return TriangulationStatus::OutOfMemory;
  }
  return TriangulationStatus::Done;
}

std::optional<uint32_t> Triangulator::AddVertex(const TriangulationVertex& vertex) {
  if (vertices_.size() >= vertexCapacity_ || !vertices_.Append(Vertex{vertex})) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(vertices_.size() - 1);
}

std::optional<Triangulator::Segment> Triangulator::MakeSegment(uint32_t from, uint32_t to) const {
  const std::optional<Line3> line = MakeLine3(PositionOf(from), PositionOf(to) - PositionOf(from));
  if (!line) return std::nullopt;
  return Segment{from, to, line->direction};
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
  return true;
}

void Triangulator::InsertIntoRing(uint32_t halfEdge) {
  HalfEdge& e = halfEdges_[halfEdge];
  Vertex& vertex = vertices_[e.owner];
  if (vertex.ring == kNone) {
    vertex.ring = e.next = e.previous = halfEdge;
    return;
  }
  // Clockwise about the normal from the head h0: first the directions on the side of -p, where
  // p = N x h0, by falling cosine with h0, then those on the side of p by rising cosine.
  const Vec3 h0 = halfEdges_[vertex.ring].direction;
  const Vec3 p = Cross(normal_, h0);
  const double side = Dot(e.direction, p), cosine = Dot(e.direction, h0);
  uint32_t before = vertex.ring;
  for (uint32_t r = halfEdges_[vertex.ring].next; r != vertex.ring; r = halfEdges_[r].next) {
    const double rSide = Dot(halfEdges_[r].direction, p);
    const double rCosine = Dot(halfEdges_[r].direction, h0);
    const bool goesBefore =
        side <= 0 ? rSide > 0 || rCosine < cosine : rSide > 0 && rCosine > cosine;
    if (goesBefore) {
      before = r;
      break;
    }
  }
  // With no half-edge to go before, the new one goes last, just before the head.
  HalfEdge& next = halfEdges_[before];
  e.next = before;
  e.previous = next.previous;
  halfEdges_[next.previous].next = halfEdge;
  next.previous = halfEdge;
}

bool Triangulator::Connected(uint32_t a, uint32_t b) const {
  const uint32_t head = vertices_[a].ring;
  if (head == kNone) return false;
  uint32_t e = head;
  do {
    if (End(e) == b) return true;
    e = halfEdges_[e].next;
  } while (e != head);
  return false;
}

Triangulator::Test Triangulator::Crosses(uint32_t edge, const Segment& d) const {
  const HalfEdge& e = halfEdges_[edge];
  const Vertex& e0 = vertices_[e.owner];
  const Vertex& e1 = vertices_[End(edge)];
  const Vertex& d0 = vertices_[d.from];
  const Vertex& d1 = vertices_[d.to];

  // Edges that share a corner cross only when they overlap.
  const auto same = [](const Vertex& a, const Vertex& b) {
    return a.input.modelVertex == b.input.modelVertex;
  };
  const bool sharesStart = same(d0, e0) || same(d1, e1);
  const bool sharesEnd = same(d1, e0) || same(d0, e1);
  if (sharesStart || sharesEnd) {
    const double cosine = Dot(e.direction, d.direction);
    return (sharesStart && cosine > 1 - kTolerance) || (sharesEnd && cosine < kTolerance - 1)
               ? Test::Yes
               : Test::No;
  }

  const Vec3 a0 = e0.input.position, a1 = e1.input.position;
  const Vec3 b0 = d0.input.position, b1 = d1.input.position;
  if (ApartOnAxis(a0, a1, b0, b1, LineParameterAxis(e.direction)) &&
      ApartOnAxis(a0, a1, b0, b1, LineParameterAxis(d.direction))) {
    return Test::No;
  }

  const Line3 eLine{a0, e.direction};
  const Line3 dLine{b0, d.direction};
  const std::optional<LineIntersection> meeting = IntersectLines(eLine, dLine);
  if (!meeting) return Test::Failed;
  const double eEnd = LineParameterOf(eLine, a1);
  const auto onE = [&](double t) { return t >= -kTolerance && t <= eEnd + kTolerance; };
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
  // Touching within the tolerance counts as crossing.
  const double t = LineParameterOf(dLine, meeting->point);
  return t >= -kTolerance && t <= LineParameterOf(dLine, b1) + kTolerance ? Test::Yes : Test::No;
}

Triangulator::Test Triangulator::CrossesAny(const Segment& segment) const {
  for (const uint32_t edge : edges_) {
    const Test crossing = Crosses(edge, segment);
    if (crossing != Test::No) return crossing;
  }
  return Test::No;
}

Triangulator::Test Triangulator::EntersInterior(uint32_t vertex, Vec3 b) const {
  // The boundary arrives along c (from the vertex before) and leaves along o.
  std::optional<Vec3> arriving, leaving;
  const uint32_t head = vertices_[vertex].ring;
  if (head == kNone) return Test::Failed;
  uint32_t e = head;
  do {
    const HalfEdge& h = halfEdges_[e];
    if (h.boundary && h.done && !arriving) arriving = -h.direction;
    if (h.boundary && !h.done && !leaving) leaving = h.direction;
    e = h.next;
  } while (e != head && !(arriving && leaving));
  if (!arriving || !leaving) return Test::Failed;

  const Vec3 c = *arriving, o = *leaving;
  const Vec3 p = Cross(normal_, c);
  const double q = Dot(o, p), s = Dot(b, p);
  const double oc = Dot(o, c), bc = Dot(b, c);
  // Where the boundary turns towards p or runs straight on, the interior is the wider side.
  const bool inside = q >= 0 ? s < 0 || oc < bc : s <= 0 && oc > bc;
  return inside ? Test::Yes : Test::No;
}

TriangulationStatus Triangulator::CollectCandidates(RecordPool<Candidate>& candidates) const {
  const size_t n = vertices_.size();
  if (!candidates.Reserve(n * (n - 1) / 2)) return TriangulationStatus::OutOfMemory;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (Connected(i, j)) continue;
      const double length = Length((PositionOf(j) - PositionOf(i)).As<double>());
      if (!std::isfinite(length)) return TriangulationStatus::Failed;
      (void)candidates.Append(Candidate{length, i, j});
    }
  }
  // Equal lengths keep the order of their pairs, so that the result never depends on the sort.
  std::ranges::sort(candidates, [](const Candidate& x, const Candidate& y) {
    if (x.length != y.length) return x.length < y.length;
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  return TriangulationStatus::Done;
}

bool Triangulator::IsTriangle(uint32_t halfEdge) const {
  // The face clockwise after h = V -> X at V: V -> Y, then at Y the half-edge after Y -> V.
  const uint32_t toY = halfEdges_[halfEdge].next;
  return End(halfEdges_[Partner(toY)].next) == End(halfEdge);
}

bool Triangulator::IsClosed(uint32_t vertex) {
  if (vertices_[vertex].closed) return true;
  const uint32_t head = vertices_[vertex].ring;
  if (head == kNone) return false;
  uint32_t h = head;
  do {
    // The wedge after a boundary edge's outer half lies outside the polygon.
    const bool outside = halfEdges_[h].boundary && halfEdges_[h].done;
    if (!outside && !IsTriangle(h)) return false;
    // Three corners in a row also ring a triangular hole, whose turn runs the other way: a real
    // triangle turns clockwise at the vertex, less than half a turn.
    const Vec3 v = PositionOf(vertex), x = PositionOf(End(h)),
               y = PositionOf(End(halfEdges_[h].next));
    if (!outside &&
        Dot(Cross((x - v).As<double>(), (y - v).As<double>()), normal_.As<double>()) >= 0) {
      return false;
    }
    h = halfEdges_[h].next;
  } while (h != head);
  // Every way out of the vertex now crosses the far side of a triangle, and stays so.
  vertices_[vertex].closed = true;
  return true;
}

TriangulationStatus Triangulator::PlaceDiagonals(const RecordPool<Candidate>& candidates) {
  for (const Candidate& candidate : candidates) {
    if (EdgeCount() >= edgeCapacity_) break;
    // The cheap tests first: only a diagonal that passes them all is placed, whatever their order.
    if (IsClosed(candidate.a) || IsClosed(candidate.b)) continue;
    // Two corners on one point make no diagonal.
    const std::optional<Segment> segment = MakeSegment(candidate.a, candidate.b);
    if (!segment) continue;
    const Test atA = EntersInterior(candidate.a, segment->direction);
    if (atA == Test::Failed) return TriangulationStatus::Failed;
    if (atA == Test::No) continue;
    const Test atB = EntersInterior(candidate.b, -segment->direction);
    if (atB == Test::Failed) return TriangulationStatus::Failed;
    if (atB == Test::No) continue;
    const Test crossing = CrossesAny(*segment);
    if (crossing == Test::Failed) return TriangulationStatus::Failed;
    if (crossing == Test::Yes) continue;
    if (!AddEdge(*segment, false)) return TriangulationStatus::OutOfMemory;
  }
  return TriangulationStatus::Done;
}

TriangulationStatus Triangulator::WriteTriangles(RecordPool<ConvertedTriangle>& triangles) {
  // A triangulation has (2E - n) / 3 faces; with fewer diagonals, some faces are not triangles.
  const size_t n = vertices_.size();
  const size_t limit = (2 * size_t{EdgeCount()} - std::min<size_t>(n, 2 * EdgeCount())) / 3;
  triangles.Free();
  if (limit > 0 && !triangles.Reserve(limit)) return TriangulationStatus::OutOfMemory;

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
  return TriangulationStatus::Done;
}

TriangulationStatus Triangulator::Triangulate(RecordPool<ConvertedTriangle>& triangles) {
  if (vertices_.size() < 3) return TriangulationStatus::Failed;
  {
    RecordPool<Candidate> candidates;
    if (const TriangulationStatus status = CollectCandidates(candidates);
        status != TriangulationStatus::Done) {
      return status;
    }
    if (const TriangulationStatus status = PlaceDiagonals(candidates);
        status != TriangulationStatus::Done) {
      return status;
    }
  }
  return WriteTriangles(triangles);
}

}  // namespace loomcast
