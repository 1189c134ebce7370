// Record counts, models and spline shapes.

#include <algorithm>
#include <cmath>
#include <span>

#include "tools/scene_writer/output.h"
#include "tools/scene_writer/plan.h"

namespace loomcast::scene_writer {
namespace {

constexpr int kClosedModelKind = 7;
constexpr int kCurveShapeKind = 5;

size_t CornerCount(const Mesh& mesh) {
  size_t count = 0;
  for (const Face& face : mesh.faces) count += face.corners.size();
  return count;
}

// The box starts from the first point, since starting from the origin would stretch it for a mesh
// that lies elsewhere. No points give a box at the origin.
void WriteBounds(Output& out, std::span<const Vec3> points) {
  Box3 bounds = Box3::Around(points.empty() ? Vec3() : points[0]);
  for (const Vec3& point : points) bounds.Include(point);
  out.Vector(bounds.minimum).Vector(bounds.maximum);
}

/// 16.16 in 31 bits.
uint32_t Fixed(float value) {
  // 1.0 becomes 65536 and 0.5 becomes 32768. The mask clears the top bit, so a negative value
  // loses its sign: -0.25 becomes 0x7FFFC000.
  return static_cast<uint32_t>(std::lround(value * 65536.0)) & 0x7FFFFFFF;
}

// Writes one object's mesh. It keeps only references, so the plan, the object and the output must
// outlive it, and the object's node must have a mesh. The texture position count runs on from
// corner to corner, so an encoder serves for a single Write.
class ModelEncoder {
 public:
  ModelEncoder(const Plan& plan, const PlannedObject& object, Output& out)
      : plan_(plan), object_(object), mesh_(*object.node->mesh), out_(out) {}

  void Write() {
    out_.U16(object_.model);
    plan_.OldLayout() ? WriteOldRecord() : WriteRecord();

    // The size in a section's header is the count times a fixed size, whatever the layout really
    // writes. A new corner, for one, takes 8 bytes, or 6 for digit 8, where its section counts 20.
    Section(2, mesh_.faces.size() * 16);
    for (size_t i = 0; i < mesh_.faces.size(); ++i)
      plan_.OldLayout() ? WriteOldPolygon(i) : WritePolygon(i);

    Section(3, CornerCount(mesh_) * 20);
    for (size_t i = 0; i < mesh_.faces.size(); ++i)
      plan_.OldLayout() ? WriteOldCorners(i) : WriteCorners(i);

    Section(4, mesh_.vertices.size() * 12);
    for (const Vec3& vertex : mesh_.vertices) out_.Vector(vertex);
    if (plan_.OldLayout()) return;

    Section(7, plan_.TextureCoordCount(object_) * 12);
    for (size_t i = 0; i < mesh_.faces.size(); ++i) WriteTextureCoords(i);

    Section(6, Slots().size() * 2);
    for (const int material : Slots()) out_.U16(material);
  }

 private:
  void Section(int tag, size_t nominalSize) { out_.U8(tag).U32(nominalSize); }

  std::span<const int> Slots() const {
    return plan_.HasSlots() ? object_.slots : std::span<const int>();
  }

  int Kind() const { return mesh_.closed ? kClosedModelKind : 0; }

  /// A hole shows the colour of the face it is cut from.
  std::optional<Colour> ColourOf(size_t face) const {
    while (face > 0 && mesh_.faces[face].hole) --face;
    // A hole leads back to the nearest earlier face that is not one, so holes must directly follow
    // the face they cut, as Outline orders them. Face 0 ends the search in any case.
    return mesh_.faces[face].colour;
  }

  bool ShowsOneOldPicture() const {
    for (size_t i = 0; i < mesh_.faces.size(); ++i) {
      const std::optional<PictureNumber> picture = plan_.OldPictureOf(object_, i);
      if (!picture || picture != plan_.OldPictureOf(object_, 0)) return false;
    }
    return !mesh_.faces.empty();
  }

  void WriteRecord() {
    WriteBounds(out_, mesh_.vertices);
    out_.U32(0, 0, 0).U16(Slots().empty() ? kNone : 0).U32(0);
    out_.U16(mesh_.faces.size(), CornerCount(mesh_), mesh_.vertices.size(), Slots().size());
    out_.U32(plan_.TextureCoordCount(object_)).U16(Kind());
    out_.U16(AtBit(0, ShowsOneOldPicture()) | AtBit(2, /*bounds valid*/ true) |
             AtBit(4, mesh_.blackoutCandidate));
    out_.U8(plan_.HasSlots() ? object_.modelSlots : 0).Zeros(7);
  }

  void WriteOldRecord() {
    out_.U32(0, 0, 0).U16(mesh_.faces.size(), CornerCount(mesh_), mesh_.vertices.size(), Kind());
    WriteBounds(out_, mesh_.vertices);
    out_.Zeros(9).U16(AtBit(1, /*bounds valid*/ true)).Zeros(2);
  }

  void WritePolygon(size_t index) {
    const Face& face = mesh_.faces[index];
    out_.U16(face.corners.size());

    uint32_t flags = AtBit(0, ColourOf(index).has_value()) | AtBit(1, face.hole) |
                     AtBit(2, plan_.LayersOf(object_, index) > 0) | AtBit(5, face.flat);
    if (plan_.HasSlots()) {
      // The run indexes the object's slots, and each slot holds an index into the plan's
      // materials. With slots {4, 7} and a run of one from 1, the record holds 1 and 1, and the
      // reflection comes from material 7.
      const SlotRun run = object_.faceRuns[index];
      out_.U16(run.count > 0 ? run.first : kNone, run.count);
      for (const int slot : Slots().subspan(run.first, run.count)) {
        const Reflection reflection = plan_.materials[slot].material.reflection;
        if (reflection != Reflection::None)
          flags |= AtBit(reflection == Reflection::SphereMap ? 3 : 4, true);
      }
    } else {
      // Without materials, the slot count holds the picture number.
      out_.U16(kNone, plan_.OldPictureOf(object_, index).value_or(0));
    }
    out_.Rgbt(ColourOf(index).value_or(Colour{})).U16(flags).Zeros(4);
  }

  void WriteOldPolygon(size_t index) {
    enum Kind { kPlain, kOwnPicture, kHole, kOwnColour, kMappedByObject };
    const Face& face = mesh_.faces[index];
    const std::optional<PictureNumber> picture = plan_.OldPictureOf(object_, index);
    // The first match wins. A hole stays a hole even if it has a picture or a colour, and a
    // picture outranks a colour, as an old corner cannot store both.
    Kind kind = kPlain;
    if (face.hole) {
      kind = kHole;
    } else if (picture) {
      kind = kOwnPicture;
    } else if (face.colour) {
      kind = kOwnColour;
    } else if (plan_.OldPictures() && object_.modelSlots > 0) {
      kind = kMappedByObject;
    }
    const PictureNumber number = kind == kOwnPicture ? *picture : 0;
    // The picture number has only bits 0 to 3, as the kind starts at bit 4. Picture 3 on a flat
    // face gives 3 + 16 + 512 = 531.
    out_.U16(face.corners.size(), number | AtBit(4, kind) | AtBit(9, face.flat));
  }

  void WriteCorners(size_t index) {
    for (const Corner& corner : mesh_.faces[index].corners) {
      // Each corner names the first of its texture positions, of which it has one per layer. With
      // two layers the corners get 0, 2, 4 and so on; a face without layers leaves the count as it
      // is. WriteTextureCoords must go through faces, corners and layers in this same order.
      out_.U16(corner.vertex).U32(nextCoord_);
      if (plan_.format.digit != 8) out_.U16(AtBit(1, corner.smoothEdge));
      nextCoord_ += plan_.LayersOf(object_, index);
    }
  }

  /// An old corner has room for a texture position or a colour, not both.
  void WriteOldCorners(size_t index) {
    // For digit 6 a texture position counts four steps to each unit of the old extent. Otherwise
    // the picture spans 32767 steps, and u = 0.5 rounds to 16384.
    const double width = plan_.format.digit == 6 ? kOldExtentWidth * 4 : 32767;
    const double height = plan_.format.digit == 6 ? kOldExtentHeight * 4 : 32767;
    for (const Corner& corner : mesh_.faces[index].corners) {
      out_.U16(corner.vertex);
      if (plan_.OldPictureOf(object_, index)) {
        out_.U16(std::lround(corner.u * width), std::lround(corner.v * height));
      } else {
        out_.Rgbt(ColourOf(index).value_or(Colour{}));
      }
    }
  }

  void WriteTextureCoords(size_t index) {
    for (const Corner& corner : mesh_.faces[index].corners) {
      for (int layer = 0; layer < plan_.LayersOf(object_, index); ++layer)
        out_.U32(Fixed(corner.u), Fixed(corner.v), 0);
    }
  }

  const Plan& plan_;
  const PlannedObject& object_;
  const Mesh& mesh_;
  Output& out_;
  int nextCoord_ = 0;
};

void WriteSpline(Output& out, const Spline& spline, int owner, bool oldLayout) {
  std::vector<Vec3> positions;
  for (const ControlPoint& point : spline.points) positions.push_back(point.position);
  const bool curve = spline.pointsPerRow == 0;

  out.U16(6, 76).U16(owner).U32(0).U16(spline.points.size());
  // A curve is a single row, so its row length is the number of its points and not the 0 that
  // marks it as a curve.
  out.U16(curve ? static_cast<int>(spline.points.size()) : spline.pointsPerRow);
  out.U8(spline.steps).Vector({}).Vector({});
  WriteBounds(out, positions);
  out.U16((curve ? kCurveShapeKind : 0) | AtBit(6, spline.drivesMesh) |
          AtBit(9, spline.closedRows) | AtBit(10, spline.closedColumns));
  out.Vector({}).Zeros(oldLayout ? 4 : 3);

  out.U16(7, 28);
  for (const ControlPoint& point : spline.points) {
    out.Vector(point.position).F32(point.weight);
    out.U16(0, AtBit(2, true)).F32(point.tension, point.bias);
  }
}

}  // namespace

// Sums up the whole scene. The totals must agree with what EncodeModels and EncodeSplines write,
// so a change to what those emit needs its match here.
Bytes EncodeRecordCounts(const Plan& plan) {
  size_t polygons = 0, corners = 0, vertices = 0, coords = 0, slots = 0, controlPoints = 0;
  for (const PlannedObject* object : plan.With(&Node::mesh)) {
    const Mesh& mesh = *object->node->mesh;
    polygons += mesh.faces.size();
    corners += CornerCount(mesh);
    vertices += mesh.vertices.size();
    coords += plan.TextureCoordCount(*object);
    if (plan.HasSlots()) slots += object->slots.size();
  }
  for (const PlannedObject* object : plan.With(&Node::spline))
    controlPoints += object->node->spline->points.size();

  // Each count is known only by its place. One that does not apply is therefore written as 0 and
  // not left out: the lights in the old layout, and the materials and slots in a plan without
  // slots.
  const size_t counts[] = {plan.objects.size(),
                           plan.With(&Node::mesh).size(),
                           polygons,
                           corners,
                           vertices,
                           plan.With(&Node::spline).size(),
                           controlPoints,
                           plan.With(&Node::camera).size(),
                           plan.OldLayout() ? 0 : plan.With(&Node::light).size(),
                           coords,
                           plan.HasSlots() ? plan.materials.size() : 0,
                           slots};
  Output out;
  for (const size_t count : counts) plan.OldLayout() ? out.U16(count) : out.U32(count);
  return out.Take();
}

Bytes EncodeModels(const Plan& plan) {
  const std::vector<const PlannedObject*> meshes = plan.With(&Node::mesh);
  Output out;
  out.U8(1).U32(meshes.size() * 64);
  // A fresh encoder for each object starts its texture positions at 0 again.
  for (const PlannedObject* object : meshes) ModelEncoder(plan, *object, out).Write();
  return out.Take();
}

Bytes EncodeSplines(const Plan& plan) {
  const std::vector<const PlannedObject*> owners = plan.With(&Node::spline);
  Output out;
  out.U16(owners.size());
  for (const PlannedObject* object : owners) {
    out.U16(object->number);
    WriteSpline(out, *object->node->spline, object->number, plan.OldLayout());
  }
  return out.Take();
}

}  // namespace loomcast::scene_writer
