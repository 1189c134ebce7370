// The greedy triangulation done the slow way, as a model for the triangulator: every pair of
// vertices not joined by the boundary is listed and sorted by length, and each pair in turn is
// tested against every edge present. A face the diagonals leave with more than three corners, as
// a sliver is when both its diagonals touch a corner, is then split by its ears. The geometric
// tests are the triangulator's own, written out again so that the model shares nothing with the
// code it checks but the line helpers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "engine/raster/triangulation/line3.h"
#include "engine/raster/triangulation/triangulator.h"

namespace loomcast {

class ExhaustiveTriangulator {
 public:
  static constexpr double kTolerance = Triangulator::kTolerance;

  ExhaustiveTriangulator(Vec3 normal, uint32_t vertexCount, uint32_t holeCount)
      : normal_(normal), edgeCapacity_(2 * vertexCount + 3 * holeCount - 3) {}

  void AddVertex(const TriangulationVertex& vertex) {
    part_.push_back(static_cast<uint32_t>(vertices_.size()));
    vertices_.push_back({vertex});
  }

  bool AddBoundaryEdge(uint32_t from, uint32_t to) {
    const std::optional<Segment> segment = MakeSegment(from, to);
    if (!segment) return false;
    AddEdge(*segment, true);
    halfEdges_.back().done = true;
    return true;
  }

  /// The triangles in the order the triangulator writes them; nothing when it fails.
  std::optional<std::vector<ConvertedTriangle>> Triangulate() {
    const size_t n = vertices_.size();
    struct Candidate {
      double length;
      uint32_t a, b;
    };
    std::vector<Candidate> candidates;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) {
        if (Connected(i, j)) continue;
        const double length = Length((Position(j) - Position(i)).As<double>());
        if (!std::isfinite(length)) return std::nullopt;
        candidates.push_back({length, i, j});
      }
    }
    std::ranges::sort(candidates, [](const Candidate& x, const Candidate& y) {
      if (x.length != y.length) return x.length < y.length;
      return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    for (const Candidate& c : candidates) {
      if (edges_.size() >= edgeCapacity_) break;
      if (IsClosed(c.a) || IsClosed(c.b)) continue;
      const std::optional<Segment> segment = MakeSegment(c.a, c.b);
      if (!segment) return std::nullopt;
      const Test atA = EntersInterior(c.a, c.b);
      if (atA == Test::Failed) return std::nullopt;
      if (atA == Test::No) continue;
      const Test atB = EntersInterior(c.b, c.a);
      if (atB == Test::Failed) return std::nullopt;
      if (atB == Test::No) continue;
      Test crossing = Test::No;
      for (const uint32_t edge : edges_) {
        crossing = Crosses(edge, *segment);
        if (crossing == Test::Yes && !PassesNear(edge, *segment)) crossing = Test::No;
        if (crossing != Test::No) break;
      }
      if (crossing == Test::Failed) return std::nullopt;
      if (crossing == Test::No) AddEdge(*segment, false);
    }
    if (edges_.size() < edgeCapacity_) {
      for (uint32_t h = 0; h < halfEdges_.size(); ++h) {
        const bool outside = halfEdges_[h].boundary && halfEdges_[h].done;
        if (!outside && !IsTriangle(h)) CutEars(h);
      }
    }
    return WriteTriangles();
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  enum class Test { No, Yes, Failed };
  struct Vertex {
    TriangulationVertex input;
    uint32_t ring = kNone;
    bool closed = false;
  };
  struct HalfEdge {
    uint32_t owner = 0, next = 0, previous = 0;
    Vec3 direction;
    bool done = false, boundary = false;
  };
  struct Segment {
    uint32_t from = 0, to = 0;
    Vec3 direction;
  };

  static uint32_t Partner(uint32_t h) { return h ^ 1u; }
  uint32_t End(uint32_t h) const { return halfEdges_[Partner(h)].owner; }
  Vec3 Position(uint32_t v) const { return vertices_[v].input.position; }
  Vec3d Offset(uint32_t h) const {
    return Position(End(h)).As<double>() - Position(halfEdges_[h].owner).As<double>();
  }

  /// The clockwise angle about the normal from `from` to `d`, in [0, 2 pi), from the parts of both
  /// across the normal. Rounding can make a sliver of an angle a whole turn only where the two are
  /// so nearly the same that no order tells them apart.
  double Angle(Vec3d from, Vec3d d) const {
    const Vec3d n = normal_.As<double>();
    const double angle = std::atan2(-Dot(Cross(from, d), n), Dot(from, d) * Length(n));
    return angle < 0 ? angle + 2 * std::numbers::pi : angle;
  }

  std::optional<Segment> MakeSegment(uint32_t from, uint32_t to) const {
    const std::optional<Line3> line = MakeLine3(Position(from), Position(to) - Position(from));
    if (!line) return std::nullopt;
    return Segment{from, to, line->direction};
  }

  void AddEdge(const Segment& s, bool boundary) {
    const auto first = static_cast<uint32_t>(halfEdges_.size());
    halfEdges_.push_back({.owner = s.from, .direction = s.direction, .boundary = boundary});
    halfEdges_.push_back({.owner = s.to, .direction = -s.direction, .boundary = boundary});
    edges_.push_back(first);
    InsertIntoRing(first);
    InsertIntoRing(first + 1);
    // The two ends' sets of joined vertices become one.
    const uint32_t from = part_[s.to], to = part_[s.from];
    for (uint32_t& part : part_) {
      if (part == from) part = to;
    }
  }

  void InsertIntoRing(uint32_t index) {
    HalfEdge& e = halfEdges_[index];
    Vertex& vertex = vertices_[e.owner];
    if (vertex.ring == kNone) {
      vertex.ring = e.next = e.previous = index;
      return;
    }
    const Vec3d h0 = Offset(vertex.ring), d = Offset(index);
    uint32_t before = vertex.ring;
    for (uint32_t r = halfEdges_[vertex.ring].next; r != vertex.ring; r = halfEdges_[r].next) {
      if (Angle(h0, d) < Angle(h0, Offset(r))) {
        before = r;
        break;
      }
    }
    HalfEdge& next = halfEdges_[before];
    e.next = before;
    e.previous = next.previous;
    halfEdges_[next.previous].next = index;
    next.previous = index;
  }

  bool Connected(uint32_t a, uint32_t b) const {
    const uint32_t head = vertices_[a].ring;
    if (head == kNone) return false;
    uint32_t e = head;
    do {
      if (End(e) == b) return true;
      e = halfEdges_[e].next;
    } while (e != head);
    return false;
  }

  static bool ApartOnAxis(Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, int axis) {
    const double slack = 2 * kTolerance + 1e-6 * (std::abs(a0[axis]) + std::abs(b0[axis]));
    return std::min(a0[axis], a1[axis]) > std::max(b0[axis], b1[axis]) + slack ||
           std::min(b0[axis], b1[axis]) > std::max(a0[axis], a1[axis]) + slack;
  }

  Test Crosses(uint32_t edge, const Segment& d) const {
    const HalfEdge& e = halfEdges_[edge];
    const Vertex& e0 = vertices_[e.owner];
    const Vertex& e1 = vertices_[End(edge)];
    const Vertex& d0 = vertices_[d.from];
    const Vertex& d1 = vertices_[d.to];
    const auto same = [](const Vertex& a, const Vertex& b) {
      return a.input.modelVertex == b.input.modelVertex;
    };
    // At a shared corner: overlapping when both leave it the same way and the shorter's far end
    // is within the touching distance of the longer's line.
    for (const auto& [ec, ef] : {std::pair{&e0, &e1}, std::pair{&e1, &e0}}) {
      for (const auto& [dc, df] : {std::pair{&d0, &d1}, std::pair{&d1, &d0}}) {
        if (!same(*ec, *dc)) continue;
        const Vec3d c = ec->input.position.As<double>();
        const Vec3d u = ef->input.position.As<double>() - c,
                    w = df->input.position.As<double>() - c;
        double largest = 0;
        for (const Vertex* v : {ec, ef, df}) {
          for (int axis = 0; axis < 3; ++axis) {
            largest = std::max(largest, std::abs(double{v->input.position[axis]}));
          }
        }
        const double touching = kTolerance + 0x1p-23 * largest;
        return Dot(u, w) > 0 && Length(Cross(u, w)) <= touching * std::max(Length(u), Length(w))
                   ? Test::Yes
                   : Test::No;
      }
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
    if (meeting->kind == LineIntersectionKind::Parallel) return Test::No;
    if (meeting->kind == LineIntersectionKind::Same) {
      return onE(LineParameterOf(eLine, b0)) || onE(LineParameterOf(eLine, b1)) ? Test::Yes
                                                                                : Test::No;
    }
    if (!onE(meeting->t)) return Test::No;
    const double t = LineParameterOf(dLine, meeting->point);
    return t >= -kTolerance && t <= LineParameterOf(dLine, b1) + kTolerance ? Test::Yes : Test::No;
  }

  /// Whether the edge passes within the tolerance of the segment seen along the normal, by a
  /// direct measure of their distance in the plane. Where the face is not flat, the line test can
  /// meet edges far apart, which do not count.
  bool PassesNear(uint32_t edge, const Segment& d) const {
    const Vec3 n = normal_;
    const int drop = std::abs(n.x) > std::abs(n.y) && std::abs(n.x) > std::abs(n.z) ? 0
                     : std::abs(n.y) > std::abs(n.z)                                ? 1
                                                                                    : 2;
    const auto flat = [&](uint32_t v) {
      const Vec3 p = Position(v);
      return drop == 0 ? Vec2d{p.y, p.z} : drop == 1 ? Vec2d{p.x, p.z} : Vec2d{p.x, p.y};
    };
    const Vec2d a0 = flat(halfEdges_[edge].owner), a1 = flat(End(edge));
    const Vec2d b0 = flat(d.from), b1 = flat(d.to);
    double largest = 0;
    for (const Vertex& v : vertices_) {
      for (int axis = 0; axis < 3; ++axis) {
        largest = std::max(largest, std::abs(double{v.input.position[axis]}));
      }
    }
    const double margin = kTolerance + 0x1p-23 * largest;
    // Closest approach: zero when they cross, else from an end to the other segment.
    const auto turn = [](Vec2d a, Vec2d b, Vec2d c) { return Cross(b - a, c - a); };
    const double t0 = turn(a0, a1, b0), t1 = turn(a0, a1, b1);
    const double t2 = turn(b0, b1, a0), t3 = turn(b0, b1, a1);
    if (t0 * t1 < 0 && t2 * t3 < 0) return true;
    const auto toSegment = [](Vec2d p, Vec2d a, Vec2d b) {
      const Vec2d ab = b - a;
      const double t = Dot(ab, ab) > 0 ? std::clamp(Dot(p - a, ab) / Dot(ab, ab), 0.0, 1.0) : 0;
      const Vec2d offset = p - (a + ab * t);
      return std::sqrt(Dot(offset, offset));
    };
    return std::min({toSegment(a0, b0, b1), toSegment(a1, b0, b1), toSegment(b0, a0, a1),
                     toSegment(b1, a0, a1)}) <= margin;
  }

  Test EntersInterior(uint32_t vertex, uint32_t toward) const {
    std::optional<uint32_t> back, leaving;
    const uint32_t head = vertices_[vertex].ring;
    if (head == kNone) return Test::Failed;
    uint32_t e = head;
    do {
      const HalfEdge& h = halfEdges_[e];
      if (h.boundary && h.done && !back) back = e;
      if (h.boundary && !h.done && !leaving) leaving = e;
      e = h.next;
    } while (e != head && !(back && leaving));
    if (!back || !leaving) return Test::Failed;
    // Strictly between the way out and the way back, turning clockwise.
    const Vec3d o = Offset(*leaving);
    const double b = Angle(o, (Position(toward) - Position(vertex)).As<double>());
    return b > 0 && b < Angle(o, Offset(*back)) ? Test::Yes : Test::No;
  }

  /// Whether the face after h, walked all the way round, has three sides.
  bool IsTriangle(uint32_t h) const {
    // The face's sides, from V -> Y, the half-edge after h: after a side A -> B comes the
    // half-edge that follows B -> A in B's ring.
    const uint32_t first = halfEdges_[h].next;
    uint32_t side = first;
    for (int sides = 1; sides <= 3; ++sides) {
      side = halfEdges_[Partner(side)].next;
      if (side == first) return sides == 3;
    }
    return false;
  }

  /// Seen along the normal, twice the area of the triangle a, b, c, above 0 when it turns the way
  /// the corners of a face do as its sides run.
  double Area(uint32_t a, uint32_t b, uint32_t c) const {
    const Vec3d pa = Position(a).As<double>();
    return Dot(Cross(Position(b).As<double>() - pa, Position(c).As<double>() - pa),
               normal_.As<double>());
  }

  /// Splits the face after h, when its sides run once round distinct corners, by its ears, one at
  /// a time: of the corners whose triangle with their two neighbours turns the face's way and
  /// holds no other corner of the face, on its sides or within, the one whose triangle has the
  /// most area for the square of its base, the first from h's own corner on a tie. No tolerance:
  /// a corner on the line of its neighbours is no ear.
  void CutEars(uint32_t h) {
    std::vector<uint32_t> corners;
    const uint32_t first = halfEdges_[h].next;
    uint32_t side = first;
    do {
      const uint32_t corner = halfEdges_[side].owner;
      if (std::ranges::find(corners, corner) != corners.end()) return;
      corners.push_back(corner);
      side = halfEdges_[Partner(side)].next;
    } while (side != first);
    while (corners.size() > 3) {
      const size_t k = corners.size();
      std::optional<size_t> ear;
      double fullest = 0;
      for (size_t i = 0; i < k; ++i) {
        const uint32_t a = corners[(i + k - 1) % k], b = corners[i], c = corners[(i + 1) % k];
        const double area = Area(a, b, c);
        if (area <= 0) continue;
        const bool holds = std::ranges::any_of(corners, [&](uint32_t p) {
          return p != a && p != b && p != c && Area(a, b, p) >= 0 && Area(b, c, p) >= 0 &&
                 Area(c, a, p) >= 0;
        });
        const double base = Length((Position(c) - Position(a)).As<double>());
        const double fullness = area / (base * base);
        if (!holds && (!ear || fullness > fullest)) {
          ear = i;
          fullest = fullness;
        }
      }
      if (!ear) return;
      const std::optional<Segment> segment =
          MakeSegment(corners[(*ear + k - 1) % k], corners[(*ear + 1) % k]);
      if (!segment) return;
      AddEdge(*segment, false);
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(*ear));
    }
  }

  /// Whether a vertex that no path of edges joins to `v` lies inside the triangle v, x, y.
  bool HoldsLooseVertex(uint32_t v, uint32_t x, uint32_t y) const {
    const Vec3d n = normal_.As<double>();
    const auto turn = [&](uint32_t a, uint32_t b, uint32_t p) {
      return Dot(
          Cross((Position(b) - Position(a)).As<double>(), (Position(p) - Position(a)).As<double>()),
          n);
    };
    for (uint32_t u = 0; u < vertices_.size(); ++u) {
      if (part_[u] != part_[v] && turn(v, x, u) < 0 && turn(x, y, u) < 0 && turn(y, v, u) < 0)
        return true;
    }
    return false;
  }

  bool IsClosed(uint32_t vertex) {
    if (vertices_[vertex].closed) return true;
    const uint32_t head = vertices_[vertex].ring;
    if (head == kNone) return false;
    uint32_t h = head;
    do {
      const bool outside = halfEdges_[h].boundary && halfEdges_[h].done;
      if (!outside && !IsTriangle(h)) return false;
      const Vec3 v = Position(vertex), x = Position(End(h)), y = Position(End(halfEdges_[h].next));
      if (!outside &&
          Dot(Cross((x - v).As<double>(), (y - v).As<double>()), normal_.As<double>()) >= 0) {
        return false;
      }
      if (!outside && HoldsLooseVertex(vertex, End(h), End(halfEdges_[h].next))) return false;
      h = halfEdges_[h].next;
    } while (h != head);
    vertices_[vertex].closed = true;
    return true;
  }

  /// Nothing unless every face is a triangle.
  std::optional<std::vector<ConvertedTriangle>> WriteTriangles() {
    const size_t n = vertices_.size(), edges = edges_.size();
    const size_t limit = (2 * edges - std::min(n, 2 * edges)) / 3;
    std::vector<ConvertedTriangle> triangles;
    for (uint32_t v = 0; v < n; ++v) {
      const uint32_t head = vertices_[v].ring;
      if (head == kNone) continue;
      uint32_t h = head;
      do {
        if (!halfEdges_[h].done && triangles.size() < limit && IsTriangle(h)) {
          const uint32_t toY = halfEdges_[h].next;
          const uint32_t fromY = Partner(toY);
          const uint32_t yToZ = halfEdges_[fromY].next;
          halfEdges_[h].done = halfEdges_[fromY].done = halfEdges_[Partner(yToZ)].done = true;
          const TriangulationVertex& a = vertices_[v].input;
          const TriangulationVertex& b = vertices_[End(yToZ)].input;
          const TriangulationVertex& c = vertices_[End(toY)].input;
          triangles.push_back(
              {{a.modelVertex, b.modelVertex, c.modelVertex}, {a.corner, b.corner, c.corner}});
        }
        h = halfEdges_[h].next;
      } while (h != head);
    }
    if (edges != edgeCapacity_ || triangles.size() != limit) return std::nullopt;
    return triangles;
  }

  Vec3 normal_;
  size_t edgeCapacity_;
  std::vector<Vertex> vertices_;
  std::vector<HalfEdge> halfEdges_;
  std::vector<uint32_t> edges_;
  std::vector<uint32_t> part_;  ///< Per vertex, a label shared by the vertices joined to it.
};

}  // namespace loomcast
