// A flat polygon with holes that is cut into strips along lines x = constant, from high x to low.
//
// Neighbouring strips share the vertices on the line between them, so they shade as one surface.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/vector.h"
#include "engine/scene/geometry/geometry_records.h"

namespace loomcast {

class Sheet {
 public:
  /// A vertex this close to a line lies on it.
  static constexpr double kOnLine = 0.001;

  struct Vertex {
    Vec2d position;
    Flags<CornerFlag> flags;
  };

  /// Indices of vertices.
  using Contour = std::vector<int>;

  /// With y pointing up, the outline runs clockwise and the holes anticlockwise.
  struct Piece {
    Contour outline;
    std::vector<Contour> holes;
  };

  /// Each vertex has a texture coordinate for each layer.
  explicit Sheet(size_t layerCount) : layerCount_(layerCount) {}

  /// Missing coordinates are zero. Returns the vertex's index.
  int AddVertex(const Vertex& vertex, std::span<const TextureCoordRecord> coords);
  /// The first contour is the outline and the others are holes. They may run either way.
  void AddContour(Contour contour);

  /// Cuts off what lies beyond the line, which must not lie beyond an earlier one.
  void CutAt(double x);

  /// Ends the cutting. The pieces come by falling x.
  [[nodiscard]] std::vector<Piece> TakePieces();

  std::span<const Vertex> Vertices() const { return vertices_; }
  std::span<const Vec3> TextureCoordsOf(int vertex) const {
    return std::span(coords_).subspan(vertex * layerCount_, layerCount_);
  }

 private:
  enum class Side { Low, OnLine, High };

  Side SideOf(int vertex) const;
  bool Reaches(const Contour& contour, Side side) const;
  void InsertCrossings(Contour& contour);
  int AddCrossing(int from, int to);
  void CollectRuns(const Contour& contour, Side side, std::vector<Contour>& runs) const;
  std::vector<Piece> JoinRuns(std::vector<Contour> runs, Side side);
  bool Encloses(const Contour& outline, Vec2d point) const;
  void AssembleSide(const Piece& piece, Side side, std::vector<Piece>& pieces);

  size_t layerCount_;
  std::vector<Vertex> vertices_;
  std::vector<Vec3> coords_;
  double line_ = 0;
  std::vector<Piece> cutOff_;
  std::vector<Piece> uncut_;  ///< All that lies on the low side of the last line.
};

}  // namespace loomcast
