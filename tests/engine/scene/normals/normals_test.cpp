/*
 * Checks the normals built for meshes against values that follow from simple shapes. A test adds a
 * mesh, sets flags on its polygons or corners where needed, and builds a face normal table, which
 * is then passed on to the functions that average vertex normals or split them at creases. Flags
 * are read when a function runs, so a test that changes them calls the function under test again
 * afterwards. The last test needs no mesh and works on single points and directions, in
 * perspective first and then in a parallel view.
 */
#include "engine/core/numeric.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/normals/face_normal.h"
#include "engine/scene/normals/mesh_normals.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

ModelId ModelOf(ObjectId mesh) { return GetSceneObject(mesh).Model(); }

/// The unit sphere around y, its faces clockwise from outside, with one vertex at each pole.
ModelId AddSphere(int rings, int around) {
  // Vertices 0 and 1 are the poles. Ring r starts at index 2 + (r - 1) * around, so with around =
  // 48 ring 2 starts at 50. The loops must push vertices in exactly this order, because the
  // polygons name them by computed index, partly before they exist.
  std::vector<Vec3> vertices = {{0, 1, 0}, {0, -1, 0}};
  std::vector<std::vector<int>> polygons;
  const auto at = [&](int ring, int i) {
    return ring == 0 ? 0 : ring == rings ? 1 : 2 + (ring - 1) * around + i % around;
  };
  for (int ring = 0; ring < rings; ++ring) {
    for (int i = 0; i < around; ++i) {
      const double down = kPi * ring / rings, turn = 2 * kPi * i / around;
      if (ring > 0) {
        vertices.push_back(MakeVec3(std::sin(down) * std::sin(turn), std::cos(down),
                                    std::sin(down) * std::cos(turn)));
      }
      std::vector polygon{at(ring, i), at(ring, i + 1), at(ring + 1, i + 1), at(ring + 1, i)};
      // At a pole two neighbouring corners get the same index: the first two are both 0 in ring 0,
      // the last two both 1 in the last ring. Dropping the repeat leaves a triangle.
      polygon.erase(std::unique(polygon.begin(), polygon.end()), polygon.end());
      polygons.push_back(polygon);
    }
  }
  return ModelOf(AddMesh(vertices, polygons));
}

/// Flags the edges for which `isSmooth(from, to)` holds.
void SmoothEdges(ModelId model, auto isSmooth) {
  for (const Face face : ModelFaces(model)) {
    for (size_t i = 0; i < face.corners.size(); ++i) {
      const Vec3 from = GetVertex(model, face.corners[i].vertex);
      const Vec3 to = GetVertex(model, face.corners[(i + 1) % face.corners.size()].vertex);
      // An edge's flag sits on the corner where the edge starts, and the last corner's edge runs
      // back to the first. Two faces that share an edge visit it in opposite directions, so
      // isSmooth has to give the same answer with from and to swapped.
      EditModelCorners(model)[face.firstCorner + i].flags.Set(CornerFlag::SmoothEdge,
                                                              isSmooth(from, to));
    }
  }
}

// For a box that reaches from -1 to 1 on each axis, the mean of a face's corners is also its
// outward unit normal, such as (1, 0, 0). The cube tests use it that way.
Vec3 CentreOf(ModelId model, const Face& face) {
  Vec3 sum;
  for (const CornerRecord& corner : face.corners) sum += GetVertex(model, corner.vertex);
  return sum / face.corners.size();
}

std::vector<Vec3> Transformed(std::span<const Vec3> points, const Matrix4& matrix) {
  std::vector<Vec3> result;
  for (const Vec3 point : points) result.push_back(matrix.TransformPoint(point));
  return result;
}

using NormalsTest = CameraTest;

// The box's faces run anticlockwise from outside, so its mesh normals point inwards.

TEST_F(NormalsTest, EachReversalTurnsACubesFaceNormalsInBothSpaces) {
  const ModelId cube = ModelOf(AddBox());
  SkewCamera();
  const Matrix4 toView = GetViewMatrix();
  const std::vector<Vec3> inView = Transformed(ModelVertices(cube), toView);

  // The three bits of choice set the three reversals independently. Two of them cancel: choice 3
  // sets reversed and flip, and the normal stays inward, while choice 7 sets all three and turns
  // it outward.
  for (int choice = 0; choice < 8; ++choice) {
    const bool reversed = choice & 1, flip = choice & 2, mirrored = choice & 4;
    for (auto& polygon : EditModelPolygons(cube)) {
      polygon.flags.Set(PolygonFlag::ReversedWinding, reversed);
    }
    const FaceNormalTable object = BuildFaceNormals({cube, {}, flip, mirrored});
    const FaceNormalTable view = BuildFaceNormals({cube, inView, flip, mirrored});
    for (const Face face : ModelFaces(cube)) {
      const Vec3 outwards = CentreOf(cube, face);
      const Vec3 expected = reversed ^ flip ^ mirrored ? outwards : -outwards;
      EXPECT_EQ(object[face.index], expected);
      EXPECT_THAT(view[face.index], IsNear(toView.TransformDirection(expected), 1e-3));
      // These two functions ignore the winding flag set above, so their expected values are the
      // same in all eight rounds.
      EXPECT_EQ(FaceNormalUntransformed(cube, face.index, face.firstCorner), outwards);
      EXPECT_THAT(FaceNormal(cube, face.index, face.firstCorner, toView),
                  IsNear(-toView.TransformDirection(outwards), 1e-3));
    }
  }
}

TEST_F(NormalsTest, ACubeIsSmoothOnlyAcrossItsSmoothEdges) {
  const ModelId cube = ModelOf(AddBox());
  const DeviceMeshNormals normals = BuildDeviceMeshNormals(cube);
  for (int i = 0; i < 8; ++i) {
    EXPECT_THAT(normals.vertices[i], IsNear(-Normalized(GetVertex(cube, i))));
  }

  const struct {
    bool (*isSmooth)(Vec3 from, Vec3 to);
    Vec3 (*outwards)(Vec3 face, Vec3 vertex);
  } cases[] = {
      {[](Vec3, Vec3) { return false; }, [](Vec3 face, Vec3) { return face; }},
      {[](Vec3, Vec3) { return true; }, [](Vec3, Vec3 vertex) { return vertex; }},
      // Round about z, like a cylinder.
      {[](Vec3 from, Vec3 to) { return from.z != to.z; },
       [](Vec3 face, Vec3 v) {
         // Only the four edges along z are smooth, so the side faces blend and the caps stay flat.
         // At vertex (1, 1, 1) both side faces expect the direction (1, 1, 0) and the cap expects
         // (0, 0, 1), before the sign is turned inwards.
         return face.z != 0 ? face : Vec3{v.x, v.y, 0};
       }},
      // Two smooth edges at each vertex join all three faces, whatever their order.
      {[](Vec3 from, Vec3 to) { return from.z == to.z; }, [](Vec3, Vec3 vertex) { return vertex; }},
  };
  for (const auto& [isSmooth, outwards] : cases) {
    SmoothEdges(cube, isSmooth);
    const VertexNormalLists lists = BuildVertexNormalsForDevice(cube, normals.faces);
    for (const Face face : ModelFaces(cube)) {
      for (const CornerRecord& corner : face.corners) {
        EXPECT_THAT(
            lists.LookupVertexNormal(face.index, corner.vertex),
            IsNear(-Normalized(outwards(CentreOf(cube, face), GetVertex(cube, corner.vertex)))));
      }
    }
    // A pair that is not in the lists gets the fixed normal (0, 0, 1): vertex 7 is no corner of
    // face 0, and a cube has no face 6.
    EXPECT_EQ(lists.LookupVertexNormal(0, 7), (Vec3{0, 0, 1}));
    EXPECT_EQ(lists.LookupVertexNormal(6, 0), (Vec3{0, 0, 1}));
  }
}

TEST_F(NormalsTest, ASpheresNormalsAreRadialInEveryMode) {
  const ModelId sphere = AddSphere(24, 48);
  SmoothEdges(sphere, [](Vec3, Vec3) { return true; });
  const FaceNormalTable faces = BuildFaceNormals({sphere});
  const auto averaged = AccumulateVertexNormals({sphere}, faces, SparseVertices::Interpolate);
  const VertexNormalLists creased = BuildCreaseVertexNormals({sphere}, faces);

  for (const Face face : ModelFaces(sphere)) {
    // The triangles at the poles need this wide tolerance. Their outer corners lie 7.5 degrees
    // down, the mean of the corners about two thirds of the way there, but the face tilts by only
    // half as much, which leaves a gap of about 0.022.
    ASSERT_THAT(faces[face.index], IsNear(Normalized(CentreOf(sphere, face)), 0.025));
    for (const CornerRecord& corner : face.corners) {
      const Vec3 radial = GetVertex(sphere, corner.vertex);
      ASSERT_THAT(averaged[corner.vertex].normal, IsNear(radial, 1e-3));
      ASSERT_THAT(creased.LookupVertexNormal(face.index, corner.vertex), IsNear(radial, 1e-3));
    }
  }
}

TEST_F(NormalsTest, AVertexOnAnEdgeBlendsTheEdgesEnds) {
  // A box with vertex 8 a quarter of the way from 0 to 1, and 9 in one face alone, halfway to 3.
  const auto box = ModelVertices(ModelOf(AddBox()));
  std::vector<Vec3> vertices(box.begin(), box.end());
  vertices.push_back(Lerp(vertices[0], vertices[1], 0.25));
  vertices.push_back(Lerp(vertices[0], vertices[3], 0.5));
  const ModelId model = ModelOf(AddMesh(vertices, {{0, 8, 1, 2, 3, 9},
                                                   {7, 6, 5, 4},
                                                   {0, 4, 5, 1, 8},
                                                   {3, 2, 6, 7},
                                                   {0, 3, 7, 4},
                                                   {1, 5, 6, 2}}));
  const FaceNormalTable faces = BuildFaceNormals({model});
  const auto blended = AccumulateVertexNormals({model}, faces, SparseVertices::Interpolate);
  const auto averaged = AccumulateVertexNormals({model}, faces, SparseVertices::Average);
  // The normals at both ends lie along their negated positions, so a blend weighted by distance
  // does too. Vertex 8 takes three quarters from vertex 0 and one quarter from vertex 1; equal
  // weights would miss the expected value.
  for (const int i : {8, 9}) EXPECT_THAT(blended[i].normal, IsNear(-Normalized(vertices[i])));
  // The plain average takes the faces that list the vertex: 0 and 2 for vertex 8, but face 0 alone
  // for vertex 9, which {0, 3, 7, 4} passes by.
  EXPECT_THAT(averaged[8].normal, IsNear(Normalized(faces[0] + faces[2])));
  EXPECT_EQ(averaged[9].normal, faces[0]);
}

TEST_F(NormalsTest, VerticesWithNothingToBlendFromAverageTheirOwnFaces) {
  const ModelId roof = ModelOf(
      AddMesh({{0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, 1, 0}, {9, 9, 9}},
              {{0, 1, 3, 2}, {6, 0}, {4, 5, 1, 0}}));
  const auto normals =
      AccumulateVertexNormals({roof}, BuildFaceNormals({roof}), SparseVertices::Interpolate);
  // Vertex 0 is on the ridge between slopes that face (1, 0, 1) and (-1, 0, 1), whose sum points
  // straight up. The two-cornered face {6, 0} has no area and adds nothing, which leaves vertex 6
  // with a zero normal.
  EXPECT_THAT(normals[0].normal, IsNear(Vec3{0, 0, 1}));
  EXPECT_THAT(normals[3].normal, IsNear(Normalized(Vec3{1, 0, 1})));
  EXPECT_EQ(normals[6].normal, Vec3());

  // A flat face is left out of the vertex average, so only the other slope counts now.
  EditModelPolygons(roof)[2].flags.Set(PolygonFlag::Flat);
  EXPECT_THAT(BuildDeviceMeshNormals(roof).vertices[0], IsNear(Normalized(Vec3{1, 0, 1})));
}

TEST_F(NormalsTest, AHoleIsShadedLikeItsFace) {
  const ModelId plate = ModelOf(AddMesh(
      {{0, 0, 0}, {0, 9, 0}, {0, 0, 9}, {0, 1, 1}, {0, 1, 2}, {0, 2, 1}}, {{0, 1, 2}, {3, 4, 5}}));
  EditModelPolygons(plate)[1].flags.Set(PolygonFlag::FurtherContour);
  const DeviceMeshNormals normals = BuildDeviceMeshNormals(plate);
  const VertexNormalLists lists = BuildVertexNormalsForDevice(plate, normals.faces);
  // The hole's corners run the other way round, so its own winding would give (1, 0, 0). Vertex 4
  // belongs to the hole alone, yet the lookup has to find it under face 0 as well.
  for (const Vec3 normal : {normals.faces[1], normals.vertices[4], lists.LookupVertexNormal(0, 4),
                            lists.LookupVertexNormal(1, 4)}) {
    EXPECT_EQ(normal, (Vec3{-1, 0, 0}));
  }
}

TEST_F(NormalsTest, ReflectionVectorsSeeTheMeshInPerspective) {
  // A wall that runs straight away from the eye, at x = 100, looks like one that slants.
  const std::vector<Vec3> inView = {{100, 0, 600}, {100, 50, 600}, {100, 0, 1200}};
  const NormalSource source{ModelOf(AddMesh(inView, {{0, 1, 2}})), inView, false, false, true};
  const FaceNormalTable faces = BuildFaceNormals(source);
  for (const VertexShadeRecord& shade :
       {AccumulateVertexNormals(source, faces, SparseVertices::Interpolate)[1],
        BuildCreaseVertexNormals(source, faces).LookupVertexNormalRecord(0, 1)}) {
    EXPECT_THAT(shade.normal, IsNear(Vec3{1, 0, 0}));
    // Scaled to the depth of the near end, the far end's x shrinks from 100 to 100 * 600 / 1200 =
    // 50. The wall then seems to run along (-50, 0, 600), and (600, 0, 50) is perpendicular to
    // that.
    EXPECT_THAT(shade.reflection, IsNear(Normalized(Vec3{600, 0, 50})));
  }
  EditModelPolygons(source.model)[0].flags.Set(PolygonFlag::ReversedWinding);
  EXPECT_THAT(FaceReflectionVector(source, 0, 0), IsNear(-Normalized(Vec3{600, 0, 50})));
}

TEST_F(NormalsTest, FacesWithoutAreaHaveNoNormal) {
  const ModelId line = ModelOf(AddMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}}));
  EXPECT_EQ(BuildDeviceMeshNormals(line).vertices[0], Vec3());
  EXPECT_EQ(FaceNormalUntransformed(line, 0, 0), Vec3());
  EXPECT_EQ(FaceNormalUntransformed(ModelOf(AddQuad()), 0, 1), Vec3());
  EXPECT_TRUE(BuildDeviceMeshNormals({}).faces.empty());

  const auto [normal, degenerate] = TriangleNormal({}, {0.2f, 0, 0}, {0, 0.2f, 0});
  // A normal is returned even when the triangle counts as degenerate. Legs of 0.2 give a cross
  // product of length 0.04 and legs of 0.3 one of 0.09; the answer changes somewhere between these
  // sizes.
  EXPECT_EQ(normal, (Vec3{0, 0, 1}));
  EXPECT_TRUE(degenerate);
  EXPECT_FALSE(TriangleNormal({}, {0.3f, 0, 0}, {0, 0.3f, 0}).degenerate);
}

TEST_F(NormalsTest, ANormalThatTurnsAwayIsBentOntoTheSilhouette) {
  // The point is 500 from the eye at the origin, so toEye is (-0.6, 0, -0.8). Its product with
  // (-1, 0.2, 0.9) is 0.6 - 0.72, below zero, so the smoothed normal turns away although the face
  // itself, with 0.6, does not.
  const Vec3 point{300, 0, 400}, face{-1, 0, 0}, smoothed = Normalized(Vec3{-1, 0.2f, 0.9f});
  const auto [toEye, facing] = EyeDirectionFacing(point, smoothed);
  EXPECT_THAT(toEye, IsNear(Vec3{-0.6f, 0, -0.8f}));
  EXPECT_FALSE(facing);

  const Vec3 bent = BendNormalToFace(toEye, face, smoothed);
  // The result lies between face and smoothed, where the product with toEye is zero: 0.6 - 0.8 *
  // 0.75 = 0.
  EXPECT_THAT(bent, IsNear(Normalized(Vec3{-1, 0.2f * 0.75f / 0.9f, 0.75f})));
  EXPECT_EQ(BendNormalToFace(toEye, face, -face), face);

  // The direction to the eye is now perpendicular to face. The two functions differ on this edge
  // case: EyeDirectionFacing counts it as facing, DirectionToEye does not.
  GetViewState().perspective = false;
  EXPECT_EQ(EyeDirectionFacing(point, face).toEye, (Vec3{0, 0, -1}));
  EXPECT_TRUE(EyeDirectionFacing(point, face).facing);
  EXPECT_FALSE(DirectionToEye(point, face).facing) << "it is seen edge-on";
  EXPECT_TRUE(DirectionToEye(point, -smoothed).facing);
}

}  // namespace
}  // namespace loomcast
