// Triangulation of one flat polygon, possibly with holes, given as 3D points.
//
// The boundary is a graph of half-edges. Every pair of vertices not yet joined is a candidate
// diagonal; the candidates are taken shortest first, and each is accepted when it crosses no edge
// present and enters the polygon's interior at both ends. Once the graph has the 2n + 3h - 3 edges
// of a triangulation (n vertices, h holes), every face is a triangle and is written out.
//
// Candidates are drawn lazily, nearest first, from a grid over the polygon's plane, and a vertex
// whose wedges are all triangles draws no more, nor is a candidate gathered that the boundary keeps
// out of the interior at either end, that joins two corners on one point, or, away from a fan's
// hub, that an edge from its first corner already runs along; a look far out passes over whole
// blocks of cells that hold no such vertex, so that a corner along a long straight run reaches its
// far partner without meeting each corner of the run. A candidate is tested only against the edges
// that pass near it.
// The diagonals are those of taking every pair in order of length, equal lengths by their vertex
// numbers. An edge stops a diagonal only where the two pass within the margin of the crossing test
// seen along the normal: on a face that is not flat, the lines of edges far apart can meet in
// space, and such a meeting is no crossing. A face the diagonals leave with more than three
// corners, as a sliver along a straight run of corners can be when both its diagonals touch a
// corner, is split by its ears, seen along the normal without a tolerance.
//
// The caller gives each boundary edge, of the outline and of the holes alike, oriented so that the
// interior lies on the same side of it, and the normal that makes the half-edges around a vertex
// run clockwise when seen from the side it points to. Triangles come out with the boundary's own
// winding. Everything the triangulator holds is freed with it, whether or not it succeeded. Placing
// the diagonals polls the engine's stop flag, and ends early, with no triangles, when it is up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/record_pool.h"
#include "engine/core/vector.h"
#include "engine/raster/triangulation/plane_grid.h"

namespace loomcast {

/// A corner of the polygon, as the caller knows it.
struct TriangulationVertex {
  int32_t modelVertex = 0;  ///< Index of the model vertex; shared corners are told apart by it.
  int32_t corner = 0;       ///< The caller's number of the corner, given back with the triangles.
  Vec3 position;
};

/// One triangle of a converted face: its corners in output order.
struct ConvertedTriangle {
  std::array<int32_t, 3> vertices{};  ///< Model vertex indices.
  std::array<int32_t, 3> corners{};   ///< Corner numbers of the same corners.
};

enum class TriangulationStatus {
  Done,
  Failed,  ///< A full table, an edge without length, a polygon that cannot be tiled, or arithmetic
           ///< beyond the float range.
  OutOfMemory,  ///< The record pools could not hold the tables.
  Aborted,      ///< The stop flag was raised while the diagonals were being placed.
};

/// Whether a boundary edge is first tested against the edges already given.
enum class EdgeCheck { None, Crossing };

class Triangulator {
 public:
  /// Points within this distance, in the polygon's units, count as touching; in a face whose
  /// shortest edge is shorter than eight of it, points within an eighth of that edge
  /// (`TouchingDistance`).
  static constexpr double kTolerance = 1e-5;

  explicit Triangulator(Vec3 normal) : normal_(normal) {}

  /// Room for `vertexCount` vertices and the edges of a polygon with `holeCount` holes.
  [[nodiscard]] TriangulationStatus Reserve(uint32_t vertexCount, uint32_t holeCount);

  /// The vertex's index; nothing once the reserved vertices are all there.
  [[nodiscard]] std::optional<uint32_t> AddVertex(const TriangulationVertex& vertex);

  /// An edge from vertex `from` to vertex `to` with the interior on the same side as the others.
  /// With `EdgeCheck::Crossing` an edge that crosses one present is left out, and that is Done.
  [[nodiscard]] TriangulationStatus AddBoundaryEdge(uint32_t from, uint32_t to, EdgeCheck check);

  /// Adds the diagonals and replaces `triangles` with the n + 2h - 2 triangles of the polygon, two
  /// fewer for each point where a hole touches the outline or another hole. Failed, with no
  /// triangles, when the diagonals leave a face that is not a triangle or a triangle turned over (a
  /// polygon that crosses itself), or the outline pinches itself at a point into parts.
  [[nodiscard]] TriangulationStatus Triangulate(RecordPool<ConvertedTriangle>& triangles);

  [[nodiscard]] uint32_t EdgeCount() const { return static_cast<uint32_t>(edges_.size()); }
  [[nodiscard]] uint32_t EdgeCapacity() const { return edgeCapacity_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Vertex {
    TriangulationVertex input;
    uint32_t ring = kNone;     ///< The first half-edge that was given from here.
    bool closed = false;       ///< Every wedge of the interior here is a finished triangle.
    uint32_t joined = 0;       ///< A vertex joined to this one by edges, towards their common root.
    uint32_t back = kNone;     ///< The outer half of the boundary edge that arrives here.
    uint32_t leaving = kNone;  ///< The boundary edge that leaves from here.
    Vec3d backOffset, leavingOffset;  ///< Along those two, to their far ends.
    uint32_t degree = 0;              ///< The half-edges in its ring.
    uint32_t unfinished = kNone;  ///< The half-edge of the last wedge found not to be a triangle.
    double shortest = HUGE_VAL;   ///< The length of its shortest edge.
    /// Its ring's order is beyond the rounding, so that a place in it can be found from anywhere.
    bool ringCertain = true;
    /// A half-edge of its ring at or next to the last place looked for there.
    mutable uint32_t finger = kNone;
  };

  /// Made in pairs: an edge's two halves are 2k and 2k + 1, each the other's partner.
  struct HalfEdge {
    uint32_t owner = 0;  ///< The vertex it starts from.
    uint32_t next = 0;   ///< Clockwise about the normal, around the owner.
    uint32_t previous = 0;
    Vec3 direction;     ///< Unit, towards the partner's owner.
    bool done = false;  ///< Its face has been written, or it faces the outside.
    bool boundary = false;
  };

  /// Where a diagonal would run: its ends and its unit direction from `from` to `to`.
  struct Segment {
    uint32_t from = 0;
    uint32_t to = 0;
    Vec3 direction;
    double length = 0;
  };

  /// A diagonal from `a` to `b`, or with `b` none, a mark that vertex `a` has no candidate left
  /// shorter than `length` or equal to it, and must look further out.
  struct Candidate {
    double length = 0;
    uint32_t a = 0;
    uint32_t b = 0;
  };

  /// Edges registered in the cells they pass near, on the level whose cells are about as wide as
  /// they are long: a few cells each, whatever the length.
  struct EdgeLink {
    uint32_t edge = 0;
    uint32_t next = 0;
    Vec2 from, to;  ///< The edge's ends seen along the normal, which are floats.
  };

  /// Nothing yet: any point included makes the box that point.
  static constexpr Box3 kNoBox{{HUGE_VALF, HUGE_VALF, HUGE_VALF},
                               {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}};

  /// A cell of one level of the edge index. Its edges are two chains, newest first: the edges from
  /// the cell's hub, a vertex many diagonals leave, and all the others. Each chain has the box of
  /// its edges' ends, and the cell the box of everything in it and in the finer cells it covers, so
  /// that a query passes over a chain or a whole subtree at once. The boxes are seen along the
  /// normal, in the grid's x and y, with z 0.
  struct EdgeCell {
    uint32_t hub = kNone;
    uint32_t hubEdges = kNone;  ///< The newest link from the hub, or none.
    uint32_t edges = kNone;     ///< The newest link not from the hub, or none.
    Box3 hubBox = kNoBox;
    Box3 edgesBox = kNoBox;
    Box3 treeBox = kNoBox;
  };

  /// A vertex's candidates to higher vertices, found in rings of cells round its own.
  struct Stream {
    int32_t ring = -1;   ///< The last ring looked at.
    int32_t step = 1;    ///< How many rings the next look takes.
    double bound = 0;    ///< Every candidate not yet found is longer.
    uint32_t first = 0;  ///< Its found candidates not yet tried, shortest first, in `pending`.
    uint32_t end = 0;
  };

  /// What a block of the grid holds of the vertices not yet found closed, or more, as it was when
  /// last looked at: one past the highest index, 0 for none, and the box of their places.
  struct Block {
    uint32_t top = 0;
    Box3 box;
    bool operator==(const Block&) const = default;
  };

  /// Where every point is refused as a candidate from `apex`: within `slope` of `axis`, across
  /// for each unit along it, past the apex.
  struct Cone {
    Vec3d apex;
    Vec3d axis;
    double slope = 0;
  };

  /// What the diagonal search keeps while it runs.
  struct Search {
    PlaneGrid grid;
    double margin = 0;                  ///< How near an edge must pass a cell to be in it.
    double slack = 0;                   ///< What a ring's distance is lowered by, for rounding.
    bool gridCrossings = false;         ///< False where far edges could fail the test, so all are.
    bool distinctCorners = false;       ///< No two corners share a model vertex or a place.
    RecordPool<Vec2d> projected;        ///< Each vertex seen along the normal.
    RecordPool<uint32_t> cellStart;     ///< Into `cellVertices`, per cell and one past the last.
    RecordPool<uint32_t> cellVertices;  ///< By cell, and by index within a cell.
    RecordPool<uint32_t> cellEnd;       ///< Per cell, past its last vertex not found closed.
    RecordPool<Block> blocks;           ///< Per block above the cells, as the grid numbers them.
    bool blocksKept = false;            ///< Whether `blocks` is made, and kept up as cells change.
    RecordPool<Stream> streams;         ///< Per vertex.
    RecordPool<Candidate> pending;      ///< The streams' candidates, and room they no longer use.
    size_t live = 0;                    ///< The candidates in use in `pending`.
    RecordPool<Candidate> gathered;     ///< Those of the ring being looked at.
    RecordPool<Candidate> queue;        ///< A heap of each stream's next, shortest on top.
    /// The edge index, per block above the cells as the grid numbers them: an edge is kept on the
    /// level of blocks its length fits, and never among the cells, which are half as wide as a
    /// boundary edge on average.
    RecordPool<EdgeCell> edgeCells;
    int coarsestEdges = 0;       ///< The coarsest level that holds an edge, 0 before any.
    bool subtreesWhole = false;  ///< Each subtree's box holds everything in it.
    RecordPool<EdgeLink> links;
    RecordPool<uint32_t> seen;  ///< Per edge, the last query that met it.
    uint32_t query = 0;
    Vec2d queryFrom, queryTo;   ///< The diagonal of the query, seen along the normal.
    double queryReach = 0;      ///< Twice the margin, times the length of the diagonal seen so.
    double queryRounding = 0;   ///< Above the rounding of a side of the query's line.
    Vec2d queryLow, queryHigh;  ///< Its box, widened by the margin and the rounding.
    /// Whether blocks are refused by their boxes, which then hold each vertex's place: where it
    /// is seen along the normal, and its height above the plane through `origin`, rounded out.
    bool boxes = false;
    RecordPool<Box3> places;  ///< Per vertex.
    Vec3d origin, unitNormal;
    double liftError = 0;  ///< How far a point lifted from a place may be off, at most.
  };

  enum class Test { No, Yes, Failed };

  static uint32_t Partner(uint32_t halfEdge) { return halfEdge ^ 1u; }
  uint32_t End(uint32_t halfEdge) const { return halfEdges_[Partner(halfEdge)].owner; }
  Vec3 PositionOf(uint32_t vertex) const { return vertices_[vertex].input.position; }
  /// From a half-edge's owner to its end, in double.
  Vec3d Offset(uint32_t halfEdge) const {
    return PositionOf(End(halfEdge)).As<double>() -
           PositionOf(halfEdges_[halfEdge].owner).As<double>();
  }

  std::optional<Segment> MakeSegment(uint32_t from, uint32_t to) const;
  bool Connected(uint32_t a, uint32_t b) const;
  /// Whether no two vertices share a model vertex or a position, once the pinches are joined;
  /// nothing when out of memory.
  std::optional<bool> CornersDistinct() const;
  /// Notes each vertex's boundary half-edges, once the boundary is whole.
  void NoteBoundaries();
  Test Crosses(uint32_t edge, const Segment& segment) const;
  Test CrossesAny(const Segment& segment) const;
  /// Whether the diagonal from `vertex` towards the vertex `toward` leaves it into the interior.
  Test EntersInterior(uint32_t vertex, uint32_t toward) const;
  bool IsTriangle(uint32_t halfEdge) const;
  /// Whether the triangle v, x, y fails to turn clockwise about the normal, as every triangle of
  /// the polygon does.
  bool Folds(uint32_t v, uint32_t x, uint32_t y) const;
  /// Seen along the normal, how corner `c` lies from the line from `a` to `b`: below 0 clockwise
  /// of it.
  double Turn(uint32_t a, uint32_t b, uint32_t c) const;
  /// Whether two segments from the same corner overlap: they leave it the same way and the far end
  /// of the shorter lies on the longer, to within the touching distance and the rounding of the
  /// float positions.
  bool OverlapAtCorner(Vec3 corner, Vec3 farOfFirst, Vec3 farOfSecond) const;
  /// The root of the vertices joined to `vertex` by edges.
  uint32_t JoinedRoot(uint32_t vertex);
  /// Whether vertices apart from `v` lie inside the triangle v, x, y seen along the normal.
  bool RingsApartVertex(uint32_t v, uint32_t x, uint32_t y);
  bool IsClosed(uint32_t vertex);
  [[nodiscard]] bool AddEdge(const Segment& segment, bool boundary);
  /// Makes the sets of vertices joined to `a` and to `b` one.
  void Join(uint32_t a, uint32_t b);
  /// Where a half-edge leaving `vertex` along `offset` goes in its ring: the half-edge it goes
  /// before, the head when it goes last.
  uint32_t PlaceFromHead(uint32_t vertex, Vec3d offset) const;
  /// The same place, found from the ring's finger; nothing where that may not agree.
  std::optional<uint32_t> PlaceFromFinger(uint32_t vertex, Vec3d offset) const;
  void InsertIntoRing(uint32_t halfEdge);
  void RemoveFromRing(uint32_t halfEdge);

  /// The boundary half-edges of a vertex: the way out, and the outer half of the way in.
  struct BoundaryAt {
    uint32_t back = 0;
    uint32_t leaving = 0;
  };
  std::optional<BoundaryAt> FindBoundary(uint32_t vertex) const;
  /// Where a hole touches the outline, or another hole, at one point, the two corners there are
  /// made the two visits of one boundary that passes through the point twice.
  [[nodiscard]] bool JoinPinches();
  bool JoinPinch(uint32_t p, uint32_t q);

  [[nodiscard]] TriangulationStatus CheckLengths() const;
  /// The distance within which points of this polygon touch, once its boundary is whole.
  [[nodiscard]] double TouchingDistance() const;
  [[nodiscard]] bool StartSearch(Search& search) const;
  /// The finest level of blocks of the edge index that a segment from `a` to `b` fits, as seen
  /// along the normal.
  static int EdgeLevel(const Search& search, Vec2d a, Vec2d b);
  /// Where the block `at` of a level above the cells sits in `blocks` and in `edgeCells`.
  static uint32_t AboveCells(const Search& search, int level, PlaneGrid::Cell at) {
    return search.grid.BlockIndex(level, at) - search.grid.CellCount();
  }
  static EdgeCell& EdgeCellAt(Search& search, int level, PlaneGrid::Cell at) {
    return search.edgeCells[AboveCells(search, level, at)];
  }
  static const EdgeCell& EdgeCellAt(const Search& search, int level, PlaneGrid::Cell at) {
    return search.edgeCells[AboveCells(search, level, at)];
  }
  [[nodiscard]] bool RegisterEdge(Search& search, uint32_t edge) const;
  /// Widens each subtree's box to hold those of the subtrees inside it, once the boundary's edges
  /// are registered, each in its own cells' boxes alone.
  static void GatherSubtrees(Search& search);
  [[nodiscard]] bool LookFurther(Search& search, uint32_t vertex) const;
  /// The block `at` of a level above the cells.
  static Block& BlockAt(Search& search, int level, PlaneGrid::Cell at) {
    return search.blocks[AboveCells(search, level, at)];
  }
  static const Block& BlockAt(const Search& search, int level, PlaneGrid::Cell at) {
    return search.blocks[AboveCells(search, level, at)];
  }
  /// Carries what the cell holds now up through the blocks that hold it.
  void Summarise(Search& search, uint32_t cell) const;
  Block CellSummary(const Search& search, uint32_t cell) const;
  /// What the blocks of level `level` - 1 within the block `at` hold together.
  Block ChildrenSummary(const Search& search, int level, PlaneGrid::Cell at) const;
  [[nodiscard]] bool StartBlocks(Search& search) const;
  /// Makes `blocks` from what the cells hold now, for the first look that passes over blocks.
  [[nodiscard]] bool KeepBlocks(Search& search) const;
  /// Beyond the far end of each edge from `vertex` along which `BlockedAtStart` refuses every
  /// point, where that can be shown despite the rounding; nothing for a hub. Their count.
  size_t RefusingCones(const Search& search, uint32_t vertex, std::span<Cone> cones) const;
  /// Whether every point of the places in `box` lies within the cone.
  bool Holds(const Search& search, const Cone& cone, const Box3& box) const;
  [[nodiscard]] bool QueueNext(Search& search, uint32_t vertex) const;
  /// Whether an edge from `a` already stops the diagonal from `a` to `b`, as a run of corners in
  /// a straight line does for the diagonals along it: it can never be placed.
  bool BlockedAtStart(const Search& search, uint32_t a, uint32_t b) const;
  /// False only where the edge `halfEdge` from an end of the segment surely does not overlap it.
  bool MayOverlap(const Search& search, uint32_t halfEdge, const Segment& segment) const;
  /// The way a segment leaves one of its ends, and the sine of the widest angle at which an edge
  /// from that end can overlap it: 1 or more where any may.
  struct Leaving {
    Vec3d direction;
    double sine = 1;
  };
  /// For a segment of `length` that leaves `corner` along the unit `direction`.
  Leaving WayOut(const Search& search, uint32_t corner, Vec3d direction, double length) const;
  /// False only where the edge `halfEdge` leaves its owner too far from `way` to overlap.
  bool MayLeaveAlong(uint32_t halfEdge, const Leaving& way) const;
  Test CrossesNear(Search& search, const Segment& segment) const;
  /// Whether an edge from the segment's end `end` overlaps it there.
  Test CrossesAtEnd(Search& search, uint32_t end, const Segment& segment) const;
  /// Whether an edge in the cells the query's diagonal passes near stops it.
  Test CrossesInCells(Search& search, const Segment& segment) const;
  /// Whether an edge of the chain from link `newest`, whose ends all lie in `box`, stops it.
  Test CrossesInChain(Search& search, uint32_t newest, const Box3& box,
                      const Segment& segment) const;
  /// Whether an edge of the block's two chains stops it, the hub's passed over where the hub is
  /// an end of it.
  Test CrossesInBlock(Search& search, const EdgeCell& cell, const Segment& segment) const;
  /// Whether an edge in the block `block` of `level`, or in the finer blocks inside it that the
  /// query's diagonal passes near, stops it.
  Test CrossesInSubtree(Search& search, int level, PlaneGrid::Cell block,
                        const Segment& segment) const;
  /// Whether the query's diagonal may pass near something in the subtree of the block.
  static bool SubtreeNear(const Search& search, int level, PlaneGrid::Cell block);
  /// Whether every edge with both ends in `box` lies to one side of the query's line, beyond its
  /// reach, as `CrossesUnseen` finds edge by edge.
  static bool BeyondReach(const Search& search, const Box3& box);
  /// Whether the edge from `p0` to `p1`, seen along the normal, lies too far from the query's
  /// diagonal to pass near it.
  static bool FarFrom(const Search& search, Vec2d p0, Vec2d p1);
  /// Whether what lies within the box from `low` to `high` is too far from the query's diagonal,
  /// across or along, to pass near it.
  static bool Apart(const Search& search, Vec2d low, Vec2d high);
  /// Whether an edge not yet met in this query crosses the segment near enough to stop it.
  Test CrossesUnseen(Search& search, uint32_t edge, const Segment& segment) const;
  /// Whether the edge crosses the segment near enough to stop it, once it is known not to lie far
  /// from the query's diagonal.
  Test CrossesOnce(const Search& search, uint32_t edge, const Segment& segment) const;
  /// Whether the diagonal from `a` to `b` leaves both into the interior, as far as the boundary
  /// alone decides: No only for a diagonal that can never be placed.
  Test EntersBoth(uint32_t a, uint32_t b) const;
  bool PassesNear(const Search& search, uint32_t edge, const Segment& segment) const;
  [[nodiscard]] TriangulationStatus TryDiagonal(Search& search, const Candidate& candidate);
  [[nodiscard]] TriangulationStatus PlaceDiagonals();
  /// Splits the faces the diagonals leave with more than three corners, by their ears.
  [[nodiscard]] bool FillFaces();
  /// What splitting a face by its ears keeps, from one face to the next.
  struct EarRoom;
  /// Splits the face clockwise after `halfEdge`, when it is a simple cycle.
  [[nodiscard]] bool FillFace(uint32_t halfEdge, EarRoom& room);
  /// The face's corners, in the room's order; false where it meets a corner twice.
  bool GatherFace(uint32_t halfEdge, EarRoom& room) const;
  /// The corners linked in a ring, the grid of their places, and the ears of those that turn the
  /// face's way.
  [[nodiscard]] bool StartEars(EarRoom& room) const;
  /// Queues the corner at `place` in the face's order as an ear, where it turns the face's way.
  [[nodiscard]] bool OfferEar(EarRoom& room, uint32_t place) const;
  /// A remaining corner of the face inside the triangle of the corner at `place`, seen along the
  /// normal.
  std::optional<uint32_t> CornerInside(const EarRoom& room, uint32_t place) const;
  /// The place of the fullest ear whose triangle holds no other remaining corner, the first in the
  /// face's order of those as full; nothing when no corner is one.
  std::optional<uint32_t> NextEar(EarRoom& room) const;
  /// Takes the corner at `place` out of the face, once the edge across its ear is in.
  [[nodiscard]] bool CutEar(EarRoom& room, uint32_t place) const;
  [[nodiscard]] TriangulationStatus WriteTriangles(RecordPool<ConvertedTriangle>& triangles);

  Vec3 normal_;
  double touching_ = kTolerance;
  uint32_t vertexCapacity_ = 0;
  uint32_t edgeCapacity_ = 0;
  RecordPool<Vertex> vertices_;
  RecordPool<uint32_t> roots_;  ///< One vertex of each set that edges join, the set's root.
  RecordPool<HalfEdge> halfEdges_;
  RecordPool<uint32_t> edges_;  ///< The first half of each edge, in the order they came.
  bool placesShared_ = false;   ///< Two corners or more lie at one point.
};

}  // namespace loomcast
