#include "engine/device/tessellator.h"

#include <array>
#include <new>

#include "platform/opengl.h"
#include "platform/window.h"

namespace loomcast {
namespace {

/// Whether a triangle or a quadrilateral turns the same way at every corner, so that a fan covers
/// it. Nearly all faces are such, and a mesh that is bent for every frame cannot wait for GLU.
bool IsSmallConvex(std::span<const Vec3> points) {
  if (points.size() > 4) return false;
  const auto turnAt = [&](size_t i) {
    const auto point = [&](size_t k) { return points[k % points.size()].As<double>(); };
    return Cross(point(i + 1) - point(i), point(i + 2) - point(i + 1));
  };
  const Vec3d first = turnAt(0);
  for (size_t i = 1; i < points.size(); ++i) {
    if (!(Dot(first, turnAt(i)) > 0)) return false;
  }
  return true;
}

class GluTessellator final : public Tessellator {
 public:
  explicit GluTessellator(GLUtesselator* glu) : glu_(glu, gluDeleteTess) {
    Register(GLU_TESS_VERTEX_DATA, OnVertex);
    Register(GLU_TESS_COMBINE_DATA, OnCombine);
    Register(GLU_TESS_ERROR_DATA, OnError);
    // Whoever asks for edge flags gets separate triangles, never strips or fans.
    Register(GLU_TESS_EDGE_FLAG, OnEdgeFlag);
  }

  std::span<const uint32_t> Triangulate(std::span<const Vec3> points,
                                        std::span<const size_t> contourSizes) override {
    triangles_.clear();
    if (points.size() < 3) return {};
    if (contourSizes.size() == 1 && IsSmallConvex(points)) {
      for (uint32_t i = 2; i < points.size(); ++i)
        triangles_.insert(triangles_.end(), {0, i - 1, i});
    } else {
      RunGlu(points, contourSizes);
    }
    return triangles_;
  }

 private:
  void Register(GLenum event, auto* callback) {
    gluTessCallback(glu_.get(), event, reinterpret_cast<void(APIENTRY*)()>(callback));
  }

  void RunGlu(std::span<const Vec3> points, std::span<const size_t> contourSizes) {
    // GLU hands back the address of a point, from which its index follows.
    points_.clear();
    for (const Vec3 point : points) points_.push_back({point.x, point.y, point.z});
    error_ = GL_NO_ERROR;

    Point* point = points_.data();
    gluTessBeginPolygon(glu_.get(), this);
    for (const size_t size : contourSizes) {
      gluTessBeginContour(glu_.get());
      for (size_t i = 0; i < size; ++i, ++point) gluTessVertex(glu_.get(), point->data(), point);
      gluTessEndContour(glu_.get());
    }
    gluTessEndPolygon(glu_.get());

    if (error_ == GL_NO_ERROR) return;
    triangles_.clear();
    if (error_ == GLU_OUT_OF_MEMORY) throw std::bad_alloc();
    const auto* text = reinterpret_cast<const char*>(gluErrorString(error_));
    ShowMessageBox(text ? text : "", "Loomcast Viewdeck");
  }

  static void APIENTRY OnEdgeFlag(GLboolean) {}

  static void APIENTRY OnError(GLenum error, GluTessellator* self) { self->error_ = error; }

  static void APIENTRY OnVertex(const void* vertex, GluTessellator* self) {
    // No exception may pass through GLU.
    try {
      const auto index = static_cast<const Point*>(vertex) - self->points_.data();
      self->triangles_.push_back(static_cast<uint32_t>(index));
    } catch (const std::bad_alloc&) {
      self->error_ = GLU_OUT_OF_MEMORY;
    }
  }

  /// The heaviest of up to four sources; of equals, the last.
  static void APIENTRY OnCombine(const GLdouble*, void* const sources[4], const GLfloat weights[4],
                                 void** result, GluTessellator*) {
    int heaviest = 0;
    for (int i = 1; i < 4; ++i) {
      if (sources[i] && weights[i] >= weights[heaviest]) heaviest = i;
    }
    *result = sources[heaviest];
  }

  using Point = std::array<GLdouble, 3>;

  std::unique_ptr<GLUtesselator, decltype(&gluDeleteTess)> glu_;
  std::vector<Point> points_;
  std::vector<uint32_t> triangles_;
  GLenum error_ = GL_NO_ERROR;
};

}  // namespace

std::unique_ptr<Tessellator> Tessellator::Create() {
  GLUtesselator* const glu = gluNewTess();
  return glu ? std::make_unique<GluTessellator>(glu) : nullptr;
}

}  // namespace loomcast
