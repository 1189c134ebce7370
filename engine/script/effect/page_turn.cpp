/*
 * Bends the mesh of a page by working on a flat copy of it. `TurnPage` moves the page into a space
 * where the creases run along y, cuts the copy at each crease, bends its vertices and takes them
 * back to the page's own space. The result is put together in a `PageMesh`, checked, and written
 * to the scratch model, which replaces the page's geometry in the last step. A failure before that
 * step therefore leaves the page's mesh as it was.
 */
#include "engine/script/effect/page_turn.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/normals/face_normal.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/effect/curl.h"
#include "engine/script/effect/sheet.h"

namespace loomcast {
namespace {

constexpr size_t kMaxLayers = 255;

// The outline is tested first, since `subspan(1)` is valid only for a mesh that has a polygon.
bool IsPage(ModelId model) {
  const MeshView mesh = ModelMesh(model);
  const auto isHole = [](const PolygonRecord& polygon) {
    return polygon.flags.Has(PolygonFlag::FurtherContour);
  };
  return PolygonCorners(model, 0, 0).size() >= 3 && mesh.corners.size() <= kMaxPageVertices &&
         std::ranges::all_of(mesh.polygons.subspan(1), isHole);
}

/// How many texture coordinates each corner of the page has.
size_t LayerCount(ModelId model) {
  const PolygonRecord& outline = GetPolygon(model, 0);
  // A polygon with slots has coordinates for them, whatever its flags say.
  if (outline.slotCount > 0) return outline.slotCount;
  return outline.flags.Has(PolygonFlag::Textured) ? GetModel(model).materialSlotCount : 0;
}

/// From the current object's space to that of a view which is square onto its first face.
Matrix4 SquareViewOfCurrentObject() {
  // The camera and view are borrowed for the calculation and restored on return, after the matrix
  // has been copied into the result. The page must already be the current object.
  const ScopedValue camera(CurrentCamera());
  const ScopedValue view(GetViewState());
  NextFace();
  AlignCameraToFace();
  SetCurrentModel(CurrentModel());
  UpdateCurrentObjectViewMatrix();
  return CurrentDrawingMatrix();
}

/// From the page's space to that of its curl: the page is centred at z = 0 with the chosen side
/// towards negative z, and its first corner lies `angle` radians clockwise of the x axis.
Matrix4 CurlSpace(ModelId model, int side, double angle) {
  Matrix4 toCurl = SquareViewOfCurrentObject();
  // With side 1, a normal whose z is 0.8 stays and one of -0.8 gets half a turn about x. A side
  // other than 1 or -1 gets the half turn whichever way the normal points.
  const float normalZ = toCurl.TransformDirection(FaceNormalUntransformed(model, 0, 0)).z;
  const bool isFront = (normalZ > 0 && side == 1) || (normalZ < 0 && side == -1);
  if (!isFront) toCurl.RotateX(180);

  const std::span<const CornerRecord> outline = PolygonCorners(model, 0, 0);
  const auto position = [&](const CornerRecord& corner) {
    return toCurl.TransformPoint(GetVertex(model, corner.vertex));
  };
  const Vec3 first = position(outline.front());
  Box3 box = Box3::Around(first);
  for (const CornerRecord& corner : outline) box.Include(position(corner));
  const Vec3 centre = box.Centre();

  // The view is square onto the face, so the z of one corner serves for the whole page.
  toCurl.Translate(-centre.x, -centre.y, -first.z);
  // If the first corner lies at 45 degrees from the centre and `angle` amounts to 30, the page
  // turns by -75 and the corner ends up at -30.
  toCurl.RotateZ(-ToDegrees(angle + std::atan2(first.y - centre.y, first.x - centre.x)));
  return toCurl;
}

/// Nothing when a vertex has no finite place.
std::optional<Sheet> Flatten(ModelId model, const Matrix4& toCurl) {
  const std::span<const TextureCoordRecord> coords = ModelTextureCoords(model);
  Sheet sheet(LayerCount(model));
  for (const Face face : ModelFaces(model)) {
    if (face.corners.size() < 3) continue;
    Sheet::Contour contour;
    for (const CornerRecord& corner : face.corners) {
      const Vec3d point = toCurl.TransformPoint(GetVertex(model, corner.vertex).As<double>());
      if (!IsFinite(point)) return std::nullopt;
      // The clamp keeps `subspan` valid for a corner whose index lies beyond the coordinates; it
      // gets an empty span.
      contour.push_back(sheet.AddVertex(
          {{point.x, point.y}, corner.flags},
          coords.subspan(std::min<size_t>(corner.firstTextureCoord, coords.size()))));
    }
    sheet.AddContour(std::move(contour));
  }
  return sheet;
}

/// The mesh of a turned page, while it is put together.
struct PageMesh {
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<VertexRecord> vertices;
  std::vector<TextureCoordRecord> textureCoords;

  /// The polygon is a copy of `pattern`, with its front on the side of the curl.
  void AddContour(const Sheet& sheet, const Sheet::Contour& contour, PolygonRecord pattern,
                  bool isHole) {
    // A plain cast would turn 65540 corners into 4, which would pass the limit. Saturated to
    // 65535, the count is still refused by `IsWithinLimits`.
    pattern.cornerCount = Saturate<uint16_t>(contour.size());
    pattern.flags.Clear({PolygonFlag::Flat, PolygonFlag::Marked});
    pattern.flags.Set(PolygonFlag::FurtherContour, isHole);
    pattern.flags.Set(PolygonFlag::ReversedWinding, !isHole);
    polygons.push_back(pattern);
    for (const int vertex : contour) {
      // The index fits 16 bits because the sheet is held to `kMaxPageVertices`. The corner's
      // texture coordinates start where the list ends now, so the corner has to be added before
      // them.
      corners.push_back({.vertex = static_cast<uint16_t>(vertex),
                         .flags = sheet.Vertices()[vertex].flags,
                         .firstTextureCoord = static_cast<uint32_t>(textureCoords.size()),
                         .normal = {}});
      for (const Vec3 coords : sheet.TextureCoordsOf(vertex)) {
        textureCoords.push_back(TextureCoordRecord::FromVec3(coords));
      }
    }
  }

  // Has to hold before `ReplaceMesh`, which narrows the counts to the fields of the model record.
  // The vertices are tested again after bending, since a finite double can become infinite as a
  // float.
  bool IsWithinLimits() const {
    return std::ssize(polygons) <= kBuildCapacity.polygons &&
           std::ssize(corners) <= kBuildCapacity.corners &&
           std::ranges::all_of(vertices, IsFinite<float>) &&
           std::ranges::all_of(polygons, [](const PolygonRecord& polygon) {
             return polygon.cornerCount <= kMaxPagePolygonCorners;
           });
  }
};

PageMesh BendSheet(Sheet& sheet, const Curl& curl, const Matrix4& fromCurl,
                   const PolygonRecord& pattern) {
  // A vertex belongs to at most two strips.
  PageMesh mesh;
  mesh.vertices.reserve(sheet.Vertices().size());
  mesh.corners.reserve(2 * sheet.Vertices().size());
  // There is a vertex 0 to ask, because `IsPage` demands an outline of at least three corners.
  // With 40 vertices and 3 layers this makes room for 240 coordinates.
  mesh.textureCoords.reserve(2 * sheet.Vertices().size() * sheet.TextureCoordsOf(0).size());
  for (const Sheet::Vertex& vertex : sheet.Vertices()) {
    // Vertices keep their order from the sheet, so the indices in its contours hold for the mesh
    // too.
    mesh.vertices.push_back(fromCurl.TransformPoint(curl.Bend(vertex.position)).As<float>());
  }
  for (const Sheet::Piece& piece : sheet.TakePieces()) {
    mesh.AddContour(sheet, piece.outline, pattern, false);
    for (const Sheet::Contour& hole : piece.holes) mesh.AddContour(sheet, hole, pattern, true);
  }
  return mesh;
}

/// Goes through the open build, and ends it if it gets that far.
bool ReplaceMesh(ModelId model, const PageMesh& mesh) {
  // Starting from the page's own record keeps the fields that the turn doesn't affect. The normals
  // are marked as invalid because they belong to the old shape.
  ModelRecord record = GetModel(model);
  record.polygonCount = static_cast<uint16_t>(mesh.polygons.size());
  record.cornerCount = static_cast<uint16_t>(mesh.corners.size());
  record.vertexCount = static_cast<uint16_t>(mesh.vertices.size());
  record.textureCoordCount = static_cast<uint32_t>(mesh.textureCoords.size());
  record.flags.Clear(ModelFlag::NormalsValid);
  WriteModel(kScratchModel, record);

  // A run whose size differs from the number of records is left unfilled and counts as a failure.
  // The chain below then stops before `ReplaceModelGeometry`, so the page is not touched.
  const auto fill = [](auto run, const auto& records) {
    if (run.size() == records.size()) std::ranges::copy(records, run.begin());
    return run.size() == records.size();
  };
  return fill(EditModelPolygons(kScratchModel), mesh.polygons) &&
         fill(EditModelCorners(kScratchModel), mesh.corners) &&
         fill(EditModelVertices(kScratchModel), mesh.vertices) &&
         fill(EditModelTextureCoords(kScratchModel), mesh.textureCoords) &&
         fill(EditModelMaterialSlots(kScratchModel), ModelMaterialSlots(model)) &&
         ReplaceModelGeometry(kScratchModel, model);
}

void NotePageBent(ObjectId page) {
  ObjectRecord& object = GetSceneObject(page);
  object.normalMode = NormalMode::Smooth;
  // Raises the shading mode where needed, but never lowers it.
  object.shadingMode = std::max(object.shadingMode, ShadingMode::PerVertex);
  object.pivot = {};
  ComputeModelBounds(object.Model());
  SetCurrentModel(object.Model());
}

bool TurnPage(ObjectId page, const PageTurnParams& params, double t, int segments) {
  const ModelId model = GetSceneObject(page).Model();
  // `BeginModelBuild` comes last in the condition, so that a mesh refused by the other tests
  // leaves no build open.
  if (!IsPage(model) || LayerCount(model) > kMaxLayers || !BeginModelBuild()) return false;
  // Ends the build on the early returns below as well, and when `std::bad_alloc` unwinds to
  // `ApplyPageTurn`.
  const ScopeGuard endBuild(EndModelBuild);

  // Lay the page flat, so that the creases run along y.
  SetCurrentObject(page);
  const Matrix4 toCurl = CurlSpace(model, params.side, params.beginAngle + t * params.endAngle);
  const std::optional<Matrix4> fromCurl = toCurl.Invert();
  std::optional<Sheet> sheet = Flatten(model, toCurl);
  if (!fromCurl || !sheet) return false;

  // Cut it along them.
  const auto [low, high] = std::ranges::minmax(
      sheet->Vertices(), {}, [](const Sheet::Vertex& vertex) { return vertex.position.x; });
  const auto creases =
      PlaceCreases(params, t, segments, low.position.x, high.position.x, kMaxPageVertices);
  if (!creases) return false;
  for (const Crease& crease : *creases) {
    // Only the sheet has been cut so far, so stopping here leaves the mesh whole.
    if (EngineStopFlag::IsRaised()) return true;
    sheet->CutAt(crease.x);
    // Checked after each cut, so that the sheet can't grow far beyond the limit before it is
    // refused.
    if (sheet->Vertices().size() > kMaxPageVertices) return false;
  }

  // Fold it there.
  const PageMesh mesh = BendSheet(*sheet, Curl(*creases), *fromCurl, GetPolygon(model, 0));
  if (!mesh.IsWithinLimits() || !ReplaceMesh(model, mesh)) return false;
  NotePageBent(page);
  return true;
}

}  // namespace

bool ApplyPageTurn(ObjectId page, const PageTurnParams& params, double t, int segments) {
  if (EngineStopFlag::IsRaised()) return true;
  if (!IsObjectInUse(page) || segments < 1 || !std::isfinite(t)) return false;
  try {
    return TurnPage(page, params, t, segments);
  } catch (const std::bad_alloc&) {
    DebugMessage("Could not get a page of EMS for page turn arrays\n");
    // With false, `ApplyEffect` would go on to try its coarser curls.
    return true;
  }
}

}  // namespace loomcast
