// Device data: triangles, normals, textures, and how a build ends.
#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/device/corner_normals.h"
#include "engine/device/object_look.h"
#include "engine/device/opengl/opengl_device.h"
#include "engine/device/opengl/opengl_texture.h"
#include "engine/device/texture_cache.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/background.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

using testing::Each;
using testing::ElementsAre;

// Builds device meshes from scene objects without a device. The tessellator belongs to the
// fixture, so all builds within one test share it.
class DeviceData : public DeviceTest {
 protected:
  DeviceMesh Build(ObjectId object) {
    return BuildDeviceMesh(GetSceneObject(object), *tessellator_);
  }

 private:
  std::unique_ptr<Tessellator> tessellator_ = Tessellator::Create();
};

/// Positive where the triangles run anticlockwise in the xy plane.
double SignedArea(const DeviceMesh& mesh) {
  // Adds half the z of the cross product of two edges for each triangle, so (0,0), (4,0), (0,4)
  // gives 8. Vertices come in threes without an index; a count that is no multiple of three would
  // read past the end.
  double area = 0;
  for (size_t i = 0; i < mesh.vertices.size(); i += 3) {
    const Vec3 a = mesh.vertices[i].position;
    area += Cross(mesh.vertices[i + 1].position - a, mesh.vertices[i + 2].position - a).z / 2;
  }
  return area;
}

TEST_F(DeviceData, TrianglesCoverTheFaceAndKeepItsWinding) {
  // A concave outline of area 4 whose inward corner is (1,1). The orders start at different
  // corners, and the last one runs clockwise.
  const std::vector<Vec3> dart{{0, 0}, {4, 0}, {1, 1}, {0, 4}};
  for (const std::vector<int>& order : {std::vector{0, 1, 2, 3}, {1, 2, 3, 0}, {3, 2, 1, 0}}) {
    const DeviceMesh mesh = Build(AddMesh(dart, {order}));
    const double side = order[0] == 3 ? -1 : 1;
    ASSERT_EQ(mesh.vertices.size(), 6u);
    // A cut from (4,0) to (0,4) would give triangles of 8 and -4, which also add up to 4, so the
    // halves are checked one by one further down.
    EXPECT_EQ(SignedArea(mesh), 4 * side);
    for (const DeviceVertex& vertex : mesh.vertices) {
      EXPECT_THAT(vertex.normal, IsNear(MakeVec3(0, 0, side)));
    }
    // A fan from the wrong corner has the same signed area, but one of its triangles faces away.
    EXPECT_GT(SignedArea({.vertices = {mesh.vertices.begin(), mesh.vertices.begin() + 3}}) * side,
              0);
    EXPECT_GT(SignedArea({.vertices = {mesh.vertices.begin() + 3, mesh.vertices.end()}}) * side, 0);
  }
}

TEST_F(DeviceData, OddPolygonsGiveWhatCanBeDrawn) {
  const std::vector<Vec3> points{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {INFINITY, 0}};
  EXPECT_TRUE(Build(AddEmptyMesh()).parts.empty());

  // Just the first and last polygons can be drawn. Between them stand an empty one, one with two
  // corners, one with an infinite point and one that repeats a single point.
  const ObjectId odd = AddMesh(points, {{0, 1, 2}, {}, {0, 1}, {0, 1, 4}, {0, 0, 0}, {0, 2, 3}});
  const std::span<PolygonRecord> polygons = EditModelPolygons(GetSceneObject(odd).Model());
  polygons[0].flags.Set({PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
  polygons[5].flags.Set(PolygonFlag::ReversedWinding);
  const DeviceMesh mesh = Build(odd);
  EXPECT_TRUE(mesh.parts.front().style.clockwise) << "a first polygon keeps its own style";
  // Two triangles of area 8 each. The reversed winding shows in the style and leaves the order of
  // the vertices alone.
  EXPECT_EQ(SignedArea(mesh), 16);
  EXPECT_EQ(mesh.parts.size(), 2u);
  EXPECT_EQ(mesh.batches.size(), 1u);
  // Takes the infinite point out of the scene before the test goes on.
  EditModelVertices(GetSceneObject(odd).Model())[4] = {};

  // Two edges of this outline cross at (2.4, 1.6), so a vertex added there would show up by its y.
  const DeviceMesh crossed = Build(AddMesh({{0, 0}, {4, 0}, {0, 4}, {6, 4}}, {{0, 1, 2, 3}}));
  // Without this, the loop would pass on a mesh that has no vertices.
  ASSERT_FALSE(crossed.vertices.empty());
  for (const DeviceVertex& vertex : crossed.vertices) {
    EXPECT_TRUE(vertex.position.y == 0 || vertex.position.y == 4) << "no new points";
  }
}

TEST_F(DeviceData, CornerNormalsAreFlatAveragedBorrowedOrCreased) {
  const ObjectId box = AddBox();
  ObjectRecord& record = GetSceneObject(box);
  // Makes new CornerNormals on each call, so edits to flags and options are picked up, and copies
  // the result out before that object goes away.
  const auto normalsOfFirstFace = [&] {
    CornerNormals normals(record);
    const auto span = normals.ComputeCornerNormals(*ModelFaces(record.Model()));
    return std::vector<Vec3>(span.begin(), span.end());
  };
  // The first face looks along -z, and the scene's normals point inwards.
  const auto inwardsAt = [&](int corner) {
    return -Normalized(GetVertex(record.Model(), GetCorner(record.Model(), corner).vertex));
  };
  // The first face's own normal, turned inwards, at all of its corners.
  const auto flat = Each(IsNear(Vec3{0, 0, 1}));
  EXPECT_THAT(normalsOfFirstFace()[2], IsNear(inwardsAt(2)));

  // Corner 0 then gets half the sum of its neighbours' normals, 3 and 1, not scaled back to unit
  // length. Corner 3 is flagged as well but still shows its own averaged normal.
  for (int corner : {3, 0})
    EditModelCorners(record.Model())[corner].flags.Set(CornerFlag::BorrowsNormal);
  EXPECT_THAT(normalsOfFirstFace(),
              ElementsAre(IsNear((inwardsAt(3) + inwardsAt(1)) * 0.5), IsNear(inwardsAt(1)),
                          IsNear(inwardsAt(2)), IsNear(inwardsAt(3))));
  // Now all four corners borrow, none is left to lend, and the face falls back to its flat normal.
  for (int corner : {1, 2})
    EditModelCorners(record.Model())[corner].flags.Set(CornerFlag::BorrowsNormal);
  EXPECT_THAT(normalsOfFirstFace(), flat);

  // Clears the borrowing, so the option alone decides the last case. With no edge flagged as
  // smooth, each face stays flat.
  for (CornerRecord& corner : EditModelCorners(record.Model())) corner.flags = {};
  record.options.Set(ObjectOption::SmoothByEdgeFlags);
  EXPECT_THAT(normalsOfFirstFace(), flat);
}

TEST_F(DeviceData, TexturesAreSizedByTheirMode) {
  // Rounding down gives powers of two: 1000 x 300 becomes 512 x 256. The quick way takes 2100 to
  // 1024, although 2048 would fit. Rounding up turns a side of 1 into 2.
  const struct {
    TextureLoadMode mode;
    PixelSize picture, texture;
  } cases[] = {{TextureLoadMode::RoundDown, {1000, 300}, {512, 256}},
               {TextureLoadMode::RoundDownQuickly, {2100, 2}, {1024, 2}},
               {TextureLoadMode::RoundDownQuickly, {700, 3}, {512, 2}},
               {TextureLoadMode::RoundUp, {1, 6}, {2, 8}},
               {TextureLoadMode::OwnSize, {6, 10}, {6, 10}},
               {TextureLoadMode::OwnSizeFlipped, {6, 10}, {6, 10}}};
  for (const auto& [mode, pictureSize, textureSize] : cases) {
    const ImageHandle picture = AddPicture(kFourColours, pictureSize);
    OpenGLTexture texture;
    ASSERT_EQ(texture.LoadFromPicture(*ResolveImageHandle(picture), picture, mode),
              ImageStatus::Done);
    EXPECT_EQ(texture.GetSize(), textureSize);
    // The first texel, with red and blue exchanged.
    EXPECT_THAT(AsPixels(texture.GetPixelBuffer())[0],
                IsColour(mode == TextureLoadMode::OwnSizeFlipped ? kRed : kBlue));
  }
}

TEST_F(DeviceData, CacheFollowsThePicturesInUse) {
  // One picture shared by two panels, one behind the scene, one whose material takes no colour
  // from it, and one without pixels.
  const ImageHandle shared = AddPicture(), background = AddPicture(kFourColours, {40, 8});
  const ImageHandle unused = AddPicture(), empty = AddPicture(kFourColours, {0, 0});
  const ObjectId panels =
      AddPanels({{{}, {1, 1}, {}, shared}, {{}, {1, 1}, {}, shared}, {{}, {1, 1}, {}, empty}});
  AddMaterial(panels, {.picture = unused, .colourMap = ColourMap::None});
  SetBackgroundPicture(background);
  DeviceTextureCache& cache = DeviceTextures();
  // Without a device the call still reports success but creates nothing.
  EXPECT_EQ(CreateDeviceTextures(), DeviceStatus::Done);
  EXPECT_EQ(cache.FindDeviceTexture(shared), nullptr) << "without a device";

  AttachedDevice device(kOpenGLBitmap);
  EXPECT_EQ(CreateDeviceTextures(), DeviceStatus::Done);
  EXPECT_TRUE(cache.FindDeviceTexture(background) && !cache.FindDeviceTexture(unused));
  EXPECT_TRUE(IsImageUsedAsTexture(background) && !IsImageUsedByMaterials(background));
  EXPECT_FALSE(IsImageUsedAsTexture(unused)) << "a picture that colours nothing";
  EXPECT_EQ(VisibleBackgroundPicture({}), ResolveImageHandle(background));
  SetOneThirdZoom(true);
  EXPECT_EQ(VisibleBackgroundPicture({}), nullptr) << "a zoomed-out view shows no picture";
  // Switched back at once, because the later checks need the background to count as visible again.
  SetOneThirdZoom(false);
  EXPECT_EQ(SummariseMaterials(GetSceneObject(panels), {}).picture, shared) << "the first";
  EXPECT_EQ(FindPartTexture(GetSceneObject(panels), {.firstSlot = 1, .slotCount = 3}, {}),
            ImageHandle())
      << "slots past the model's";
  // The shared picture counts once at 16 x 16, the background's 40 x 8 is rounded down to 32 x 8,
  // and the empty picture adds nothing.
  EXPECT_EQ(TotalTexelCount(*device), 16 * 16 + 32 * 8);

  const uint64_t revision = cache.FindDeviceTexture(shared)->Revision();
  SetBackgroundPicture({});
  CreateDeviceTextures();
  EXPECT_EQ(cache.FindDeviceTexture(background), nullptr);
  // An unchanged revision shows that the texture was kept and not loaded again when the
  // background's was dropped.
  EXPECT_EQ(cache.FindDeviceTexture(shared)->Revision(), revision);

  // Attaching twice makes one user, and another device's leaving takes nothing away.
  device.Attach();
  AttachedDevice(kOpenGLBitmap)->Detach();
  EXPECT_NE(cache.FindDeviceTexture(shared), nullptr);
  // A single detach undoes both attaches, and with the last user gone the cache lets its textures
  // go.
  device->Detach();
  EXPECT_EQ(cache.FindDeviceTexture(shared), nullptr);
}

TEST_F(DeviceData, BuildReportsProgressAndStopsWhole) {
  // Up to 75 polygons build without a word.
  const ObjectId quiet = AddMesh({{0, 0}, {1, 0}, {0, 1}}, std::vector(75, std::vector{0, 1, 2}));
  AttachedDevice device(kOpenGLBitmap);
  RecordingHost host;
  EXPECT_EQ(device->BuildAllObjects(), DeviceStatus::Done);
  EXPECT_EQ(host.progress.size(), 1u);
  // Removed so that the next build consists of the boxes alone.
  DeleteSceneObject(quiet);
  host.progress.clear();

  for (int i = 0; i < 50; ++i) AddBox({{-30, -30, -30}, {30, 30, 30}});
  EXPECT_EQ(device->BuildAllObjects(), DeviceStatus::Done);
  // One message for each per cent from 1 to 100, then the final one. That is why index 99 carries
  // 100.
  ASSERT_EQ(host.progress.size(), 101u);
  EXPECT_THAT(host.progress[99].arguments, ElementsAre(100));
  EXPECT_EQ(host.progress.back().code, HostProgressCode::Finished);

  // Stopped half way, as by a host's cancel button: what was built is let go.
  host.onProgress = [](const HostProgressMessage& message) {
    // The argument count is tested first, so a message without arguments is never indexed.
    if (message.arguments.size() == 1 && message.arguments[0] == 50) EngineStopFlag::Raise();
  };
  EXPECT_EQ(device->BuildAllObjects(), DeviceStatus::Stopped);
  // The stopped build lowers the flag itself; left raised, it could stop whatever runs next.
  EXPECT_FALSE(EngineStopFlag::IsRaised());
  // The whole 200 x 150 picture shows the backdrop, so no half-built object is drawn.
  EXPECT_EQ(device.Paint().Count(kBackdropColour), 200 * 150);
  EXPECT_EQ(device->BuildObject(TopLevelHead()), DeviceStatus::NoTarget) << "takes a window";
}

TEST_F(DeviceData, HostDecidesWhenMemoryLooksShort) {
  struct GreedyDevice : OpenGLDevice {
    // Short of memory above six polygons: a single box just passes, while the group of two boxes,
    // with twelve, does not.
    bool IsMemoryShort(uint64_t polygons, uint64_t) const override { return polygons > 6; }
  } device;
  const ObjectId box = AddBox(), group = AddGroup({box, AddBox()});
  EXPECT_TRUE(device.ConfirmMemoryForBuild()) << "nobody to ask";

  RecordingHost host;
  EXPECT_TRUE(device.ConfirmMemoryForBuild(box));
  EXPECT_FALSE(device.ConfirmMemoryForBuild(group));
  host.answer = [](const HostQuestion&) { return 1; };
  // Only the first of these calls asks. A yes is remembered, whereas the refusal before it was
  // not, so two questions are recorded in all.
  EXPECT_TRUE(device.ConfirmMemoryForBuild() && device.ConfirmMemoryForBuild());
  EXPECT_THAT(host.questions, ElementsAre(HostQuestionCode::BuildDespiteShortMemory,
                                          HostQuestionCode::BuildDespiteShortMemory));
  // The limit lies at 4000 per polygon: ten polygons need 40000, and one less counts as short.
  EXPECT_TRUE(OpenGLDevice().IsMemoryShort(10, 39999) && !OpenGLDevice().IsMemoryShort(10, 40000));
}

}  // namespace
}  // namespace loomcast
