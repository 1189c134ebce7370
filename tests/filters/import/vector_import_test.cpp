// Vector pictures through an import filter: the model that an element source fills becomes a group
// of flat meshes, fitted into the view.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/stop_flag.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "filters/formats/filter_formats.h"
#include "filters/import/picture_import_model.h"
#include "filters/import/raster_import.h"
#include "tests/support/filters/filter_rig.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

using Points = std::vector<Vec3d>;

// Runs anticlockwise, with y upwards, from the lower left corner and does not repeat it at the
// end: Square(100, 50, 100) ends at (100, 150).
Points Square(double left, double bottom, double side) {
  return {{left, bottom, 0},
          {left + side, bottom, 0},
          {left + side, bottom + side, 0},
          {left, bottom + side, 0}};
}

int FileTypeRowOf(std::string_view filter) {
  const auto rows = FileTypes();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].filter == filter) return static_cast<int>(i);
  }
  return -1;
}

std::vector<Vec3> ObjectVertices(ObjectId object) {
  const auto vertices = ModelVertices(ModelId(GetSceneObject(object).typeIndex));
  return {vertices.begin(), vertices.end()};
}

int InUseCount() { return static_cast<int>(std::ranges::distance(ObjectsInUse())); }

/// The group of the last import.
ObjectId ImportedGroup() {
  // Later groups replace earlier ones; with no group in the scene the ObjectId keeps its default,
  // which tests false.
  ObjectId group;
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).type == ObjectType::Group) group = object;
  }
  return group;
}

std::vector<ObjectId> MeshesUnder(ObjectId group) {
  std::vector<ObjectId> meshes;
  for (const ObjectId object : CollectSubtree(group)) {
    if (GetSceneObject(object).type == ObjectType::Mesh) meshes.push_back(object);
  }
  return meshes;
}

class VectorImportTest : public CameraTest {
 protected:
  /// A picture that the element source hands over: its extent and its polygons.
  struct Picture {
    Vec3d first, second;
    std::vector<std::pair<Points, ImportColour>> polygons;
    Points hole = {};
  };

  void HandOver(const Picture& picture) { HandOver(std::vector{picture}); }
  void HandOver(const std::vector<Picture>& pictures) {
    // The pictures are captured by value, because the function runs later, inside Import, when the
    // caller's braced argument is gone.
    StandIns().elementSource = [pictures](void* clientData) {
      auto& model = *static_cast<PictureImportModel*>(clientData);
      for (const Picture& picture : pictures) {
        auto element = std::make_unique<PictureImportElement>();
        element->SetExtent(std::make_unique<ExtentImportElement>(picture.first, picture.second));
        for (const auto& [points, colour] : picture.polygons) {
          auto polygon = std::make_unique<PolygonImportElement>(model);
          polygon->SetPoints(points);
          polygon->SetColour(colour);
          // Finds the first polygon by address, as it alone gets the hole. This works because
          // points refers into the picture; bound by value it would be a copy, and the hole would
          // never be set.
          if (&points == &picture.polygons.front().first) polygon->SetHole(picture.hole);
          element->AddChild(std::move(polygon));
        }
        model.AddElement(std::move(element));
      }
    };
  }

  FilterStatus Import(std::string_view filter, std::string_view name = "C:\\PICTURES\\A.EPS") {
    // The row set here decides the filter, so the same default file name serves for imCGM2.flt and
    // imPS_2.flt alike.
    StandIns().fileTypeRow = FileTypeRowOf(filter);
    return ImportVectorFile(name);
  }

  FilterRig rig_;
};

TEST_F(VectorImportTest, PolygonsBecomeFlatMeshesUnderOneGroupFittedToTheView) {
  // Four times as wide as high: fitted to the width of the view.
  HandOver({{100, 50, 0},
            {500, 150, 0},
            {{Square(100, 50, 100), {10, 20, 30}}, {Square(400, 50, 100), {40, 50, 60}}},
            Square(120, 70, 20)});
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);

  const ObjectId group = ImportedGroup();
  ASSERT_TRUE(group);
  const std::vector<ObjectId> meshes = MeshesUnder(group);
  ASSERT_EQ(meshes.size(), 2u);

  const FrameCorners view = MapViewCornersToWorld();
  const double width = std::abs(view.last.x - view.first.x);
  // The extent is 400 wide and 100 high. With the width fitted to the view, one picture unit is
  // width / 400 and the height becomes width / 4, centred on the origin.
  const double scale = width / 400;
  // Children are built from the last: the right-hand square first, at depth 0.
  const auto near = [](Vec3 a, Vec3d b) {
    // Vertices are floats and the expected positions doubles, hence the tolerances. The one for z
    // is far below the 0.01 between the two meshes, so a wrong depth cannot pass.
    return std::abs(a.x - b.x) < 1e-3 && std::abs(a.y - b.y) < 1e-3 && std::abs(a.z - b.z) < 1e-6;
  };
  const std::vector<Vec3> right = ObjectVertices(meshes[0]);
  const std::vector<Vec3> left = ObjectVertices(meshes[1]);
  ASSERT_EQ(right.size(), 4u);
  ASSERT_EQ(left.size(), 8u);
  const double fittedHalfHeight = width / 4 / 2;
  // Any vertex may match, as the order of points in the built mesh is not part of the test. (500,
  // 150) goes to the upper right corner of the fitted picture, and (100, 50) below to the lower
  // left.
  EXPECT_TRUE(std::ranges::any_of(right, [&](Vec3 v) {
    return near(v, {width / 2, fittedHalfHeight, 0});
  }));
  EXPECT_TRUE(std::ranges::any_of(left, [&](Vec3 v) {
    return near(v, {-width / 2, -fittedHalfHeight, -0.01});
  }));
  // The hole starts at (120, 70), 20 units in from the left and lower edges, so it must be moved
  // and scaled together with its outline.
  EXPECT_TRUE(std::ranges::any_of(left, [&](Vec3 v) {
    return near(v, {-width / 2 + 20 * scale, -fittedHalfHeight + 20 * scale, -0.01});
  }));

  // The hole is the second contour of the left square's face.
  const ModelId leftModel(GetSceneObject(meshes[1]).typeIndex);
  ASSERT_EQ(ModelPolygons(leftModel).size(), 2u);
  EXPECT_TRUE(ModelPolygons(leftModel)[1].flags.Has(PolygonFlag::FurtherContour));

  for (const ObjectId mesh : meshes) {
    const ObjectRecord& record = GetSceneObject(mesh);
    EXPECT_TRUE(record.flags.Has(ObjectFlag::Unlit));
    EXPECT_EQ(record.highlightStrength, 0);
    EXPECT_FLOAT_EQ(record.highlightSize, 24.1f);
  }
  // New objects take the colour of the polygon built last.
  EXPECT_EQ(Options().engine.newObjectColour, (SceneColour{10, 20, 30, 1}));
  EXPECT_EQ(rig_.host.statuses.size(), 3u);
  EXPECT_EQ(rig_.host.progress.back().code, HostProgressCode::Finished);
  EXPECT_FALSE(IsBuilderLocked());
}

// The three meshes, one from the first picture and two from the second, are counted below a single
// group, so both pictures have to end up in it.
TEST_F(VectorImportTest, EveryPictureOfAFileIsBuilt) {
  HandOver(
      {Picture{{0, 0, 0}, {10, 10, 0}, {{Square(0, 0, 5), {1, 1, 1}}}},
       Picture{
           {0, 0, 0}, {20, 10, 0}, {{Square(0, 0, 5), {2, 2, 2}}, {Square(10, 0, 5), {3, 3, 3}}}}});
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);
  EXPECT_EQ(MeshesUnder(ImportedGroup()).size(), 3u);
}

TEST_F(VectorImportTest, PostScriptJoinsTouchingPolygonsOfOneColour) {
  // A frame drawn as two halves that share the edge on its left: one outline with a hole.
  const Points top = {{0, 5, 0}, {0, 10, 0}, {10, 10, 0}, {10, 5, 0},
                      {8, 5, 0}, {8, 8, 0},  {2, 8, 0},   {2, 5, 0}};
  const Points bottom = {{0, 5, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0},
                         {8, 5, 0}, {8, 2, 0}, {2, 2, 0},  {2, 5, 0}};
  for (const std::string_view filter : {"imPS_2.flt", "imCGM2.flt"}) {
    SCOPED_TRACE(filter);
    // Both passes start from a reset scene and camera, so that neither the first group nor its
    // view can affect the second count.
    ResetWholeScene();
    ASSERT_TRUE(ResetCamera());
    HandOver({{0, 0, 0}, {10, 10, 0}, {{top, {1, 2, 3}}, {bottom, {1, 2, 3}}}});
    ASSERT_EQ(Import(filter), FilterStatus::Done);
    const size_t meshes = MeshesUnder(ImportedGroup()).size();
    EXPECT_EQ(meshes, filter == "imPS_2.flt" ? 1u : 2u);
  }
}

TEST_F(VectorImportTest, APolygonTouchingAJoinedFrameIsKept) {
  // The frame's halves join into an outline with a hole; a triangle of the same colour that
  // shares an edge with either of its boundaries is a polygon of its own, not part of the frame.
  const Points top = {{0, 5, 0}, {0, 10, 0}, {10, 10, 0}, {10, 5, 0},
                      {8, 5, 0}, {8, 8, 0},  {2, 8, 0},   {2, 5, 0}};
  const Points bottom = {{0, 5, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0},
                         {8, 5, 0}, {8, 2, 0}, {2, 2, 0},  {2, 5, 0}};
  const Points inHole = {{2, 2, 0}, {8, 2, 0}, {5, 4, 0}};
  // The same triangle run the other way round, so that the hole's edge is shared in either
  // direction.
  const Points inHoleTurned = {{8, 2, 0}, {2, 2, 0}, {5, 4, 0}};
  const Points outside = {{0, 0, 0}, {10, 0, 0}, {5, -4, 0}};
  for (const Points& triangle : {inHole, inHoleTurned, outside}) {
    ResetWholeScene();
    ASSERT_TRUE(ResetCamera());
    // The extent reaches down to -4 to take in the outside triangle. All three polygons have one
    // colour, so colour cannot be what keeps the triangle apart.
    HandOver(
        {{0, -4, 0}, {10, 10, 0}, {{top, {1, 2, 3}}, {bottom, {1, 2, 3}}, {triangle, {1, 2, 3}}}});
    ASSERT_EQ(Import("imPS_2.flt"), FilterStatus::Done);
    const std::vector<ObjectId> meshes = MeshesUnder(ImportedGroup());
    ASSERT_EQ(meshes.size(), 2u);
    // The triangle keeps its three points; the frame has six in its outline and six in its hole.
    std::vector<size_t> counts;
    for (const ObjectId mesh : meshes) counts.push_back(ObjectVertices(mesh).size());
    std::ranges::sort(counts);
    // The joints at (0, 5) and (10, 5) stay as points between the four corners of the outline,
    // which makes six; the hole likewise keeps (2, 5) and (8, 5). Sorting makes the check
    // independent of the build order.
    EXPECT_EQ(counts, (std::vector<size_t>{3, 12}));
  }
}

// The triangle meets the first square at (5, 5) alone, and the second square starts at x = 12,
// clear of both. One common point is not enough to join polygons.
TEST_F(VectorImportTest, PolygonsThatShareOneVertexOrDifferInColourStayApart) {
  HandOver({{0, 0, 0},
            {20, 10, 0},
            {{Square(0, 0, 5), {1, 1, 1}},
             {{{5, 5, 0}, {10, 5, 0}, {10, 10, 0}}, {1, 1, 1}},
             {Square(12, 0, 5), {1, 1, 1}}}});
  ASSERT_EQ(Import("imPS_2.flt"), FilterStatus::Done);
  EXPECT_EQ(MeshesUnder(ImportedGroup()).size(), 3u);
}

// Both corners of the extent have x = 5, so there is no width to scale by, although the square has
// a size of its own. The import still answers Done and must not leave an empty group behind.
TEST_F(VectorImportTest, APictureWithoutWidthOrHeightIsSkipped) {
  HandOver({{5, 0, 0}, {5, 10, 0}, {{Square(0, 0, 5), {1, 1, 1}}}});
  const int objects = InUseCount();
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);
  EXPECT_EQ(InUseCount(), objects);
}

TEST_F(VectorImportTest, AStopRequestDeletesThePartlyBuiltGroup) {
  Picture picture{{0, 0, 0}, {30, 10, 0}, {}};
  for (int i = 0; i < 3; ++i) picture.polygons.push_back({Square(i * 10, 0, 5), {1, 1, 1}});
  HandOver(picture);
  const int objects = InUseCount();
  // The stop is asked for before the build.
  StandIns().elementSource = [source = StandIns().elementSource](void* model) {
    // The source set by HandOver runs first, so the model is already full when the stop is raised.
    source(model);
    EngineStopFlag::Raise();
  };
  EngineStopFlag::Clear();
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);
  EXPECT_FALSE(EngineStopFlag::IsRaised());
  EXPECT_EQ(InUseCount(), objects);
}

TEST_F(VectorImportTest, TheUserCancellingPartWayThroughTheBuildLeavesTheSceneAsItWas) {
  Picture picture{{0, 0, 0}, {30, 10, 0}, {}};
  for (int i = 0; i < 3; ++i) picture.polygons.push_back({Square(i * 10, 0, 5), {1, 1, 1}});
  HandOver(picture);
  const int objects = InUseCount();
  // The user cancels once the first mesh has been built and reported.
  int reports = 0;
  rig_.host.onProgress = [&](const HostProgressMessage& message) {
    // Only messages with this code are counted, and the first one raises the flag. A build that
    // went on to report another mesh would bring the count to 2.
    if (message.code == HostProgressCode::ImportingPicture && ++reports == 1)
      EngineStopFlag::Raise();
  };
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);
  EXPECT_EQ(reports, 1);
  // The first mesh had been built when the stop came, so equal counts mean that it was deleted
  // again.
  EXPECT_EQ(InUseCount(), objects);
  EXPECT_FALSE(EngineStopFlag::IsRaised());
  EXPECT_FALSE(IsBuilderLocked());
}

TEST_F(VectorImportTest, FailuresAnswerTheFilterStatusAndLeaveTheSceneAlone) {
  HandOver({{0, 0, 0}, {10, 10, 0}, {{Square(0, 0, 5), {1, 1, 1}}}});
  const int objects = InUseCount();

  StandIns().failure = StandInFailure::FilterError;
  EXPECT_EQ(Import("imCGM2.flt"), FilterStatus::WrongFormat);
  StandIns().failure = StandInFailure::None;
  // No type found: the filter path is the bare folder, which does not load.
  EXPECT_EQ(Import("none"), FilterStatus::LibraryMissing);
  // The file-type library is removed last, because without it no import gets as far as looking for
  // its filter.
  rig_.RemoveLibrary("imcgm2.flt");
  EXPECT_EQ(Import("imCGM2.flt"), FilterStatus::LibraryMissing);
  EXPECT_EQ(InUseCount(), objects);

  // Without the file-type library nothing is done, and the host is told.
  rig_.RemoveLibrary(kFileTypeLibraryName);
  // The status is the same as for a missing filter; the question to the host tells the two apart.
  EXPECT_EQ(Import("imCGM2.flt"), FilterStatus::LibraryMissing);
  EXPECT_EQ(rig_.host.questions.back(), HostQuestionCode::FileTypeLibraryMissing);
}

// No HandOver comes first, so the model stays empty. The three statuses are sent all the same, in
// this order.
TEST_F(VectorImportTest, AnImportWithNoElementsBuildsNothing) {
  const int objects = InUseCount();
  ASSERT_EQ(Import("imCGM2.flt"), FilterStatus::Done);
  EXPECT_EQ(InUseCount(), objects);
  ASSERT_EQ(rig_.host.statuses.size(), 3u);
  EXPECT_EQ(rig_.host.statuses[0].code, HostStatusCode::ImportStarted);
  EXPECT_EQ(rig_.host.statuses[1].code, HostStatusCode::BuildingVectorPicture);
  EXPECT_EQ(rig_.host.statuses[2].code, HostStatusCode::ImportFinished);
}

TEST(RasterImportTest, ASuccessfulImportGivesNoPictureAndTheElementsAreAnswered) {
  FilterRig rig;
  ImageFileInfo info;
  FilterImageFile file("C:\\PICTURES\\A.BMP", ImageFileTypeCode::Bmp);
  // The filter run succeeds but sets no image on the model, which the file reports as a read
  // failure.
  EXPECT_EQ(file.ReadInfo(info), ImageStatus::ReadFailure);

  const StandInState& seen = StandIns();
  EXPECT_EQ(seen.driverSeen.kind, DriverKind::ImportIntoEngine);
  EXPECT_NE(seen.clientDataSeen, nullptr);
  EXPECT_EQ(seen.callbackVersion, kElementCallbackVersion);
  const std::vector<uint8_t> reply = {0, 0, 0, 0, 0x30, 0x75, 0x30, 0x75, 0x30, 0x75, 0x30, 0x75};
  EXPECT_EQ(seen.extentReply, reply);
  EXPECT_EQ(ElementCallback().elementBufferSize, 64);
  // Escape 82 told the filter where the driver's handle is.
  ASSERT_FALSE(seen.escapes.empty());
  EXPECT_EQ(seen.escapes.back().first, 82);
  EXPECT_EQ(rig.host.statuses.front().code, HostStatusCode::ImportStarted);
}

/// A picture held in memory, as an element source may hand one over: two pixels a row.
class PictureInMemory final : public FilterImageFile {
 public:
  PictureInMemory() : FilterImageFile("", ImageFileTypeCode::Bmp) {}

  ImageStatus ReadInfo(ImageFileInfo& info) override {
    info = {.size = {2, 3}, .format = PixelCode::Argb32};
    return ImageStatus::Done;
  }
  // Ignores the format asked for and writes Pixel values, so the buffer must have room for 2 x
  // count of them.
  ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer, const PixelFormat&) override {
    auto pixels = AsMutablePixels(buffer);
    // Red is the first row plus the pixel's place in the whole request, not in its row: two rows
    // from row 1 give 1, 2, 3 and 4.
    for (int i = 0; i < 2 * count; ++i) pixels[i] = Pixel::FromRgb(uint8_t(firstRow + i), 0, 9);
    return ImageStatus::Done;
  }
};

TEST(RasterImportTest, TheFiltersPictureAndPaletteReachTheFile) {
  FilterRig rig;
  const SharedPalette palette = std::make_shared<Palette>(DefaultPalette());
  StandIns().elementSource = [palette](void* clientData) {
    auto& model = *static_cast<PictureImportModel*>(clientData);
    EXPECT_EQ(model.Kind(), ImportKind::Raster);
    // The model takes ownership of the picture, while the palette is shared with the test.
    model.SetImage(std::make_unique<PictureInMemory>());
    model.SetPalette(palette);
  };
  FilterImageFile file("C:\\PICTURES\\A.BMP", ImageFileTypeCode::Bmp);
  ImageFileInfo info;
  ASSERT_EQ(file.ReadInfo(info), ImageStatus::Done);
  EXPECT_EQ(info.size, (PixelSize{2, 3}));
  std::vector<Pixel> rows(4);
  ASSERT_EQ(file.ReadRows(1, 2, AsRowBuffer(rows), PixelCode::Argb32), ImageStatus::Done);
  EXPECT_EQ(rows[3], Pixel::FromRgb(4, 0, 9));
  // Compares pointers: the file must hand on the very palette it was given, not an equal copy.
  EXPECT_EQ(file.GetPalette(), palette);

  // The picture's own rows are not to be had, and its data goes when released.
  EXPECT_EQ(file.ReadBufferRows(0, 1, AsRowBuffer(rows), PixelCode::Argb32),
            ImageStatus::ReadFailure);
  file.ReleaseImportData();
  EXPECT_EQ(file.GetPalette(), nullptr);
}

TEST(RasterImportTest, FilterStatusesBecomeImageStatuses) {
  FilterRig rig;
  struct Case {
    StandInFailure failure;
    ImageStatus status;
    HostQuestionCode question;
  };
  for (const Case& c : {Case{StandInFailure::FilterError, ImageStatus::NotThisFormat,
                             HostQuestionCode::FilterWrongFormat},
                        Case{StandInFailure::OutOfMemory, ImageStatus::OutOfMemory,
                             HostQuestionCode::FilterOutOfMemory},
                        Case{StandInFailure::CreateSetup, ImageStatus::ReadFailure,
                             HostQuestionCode::FilterLibraryMissing}}) {
    // Set before ReadInfo, which is where the filter runs. The cases share one rig, so the
    // questions pile up and the newest belongs to this case.
    StandIns().failure = c.failure;
    ImageFileInfo info;
    FilterImageFile file("C:\\PICTURES\\A.TGA", ImageFileTypeCode::Tga);
    EXPECT_EQ(file.ReadInfo(info), c.status);
    EXPECT_EQ(rig.host.questions.back(), c.question);
  }
  // A type without a raster filter has the bare folder for its filter.
  FilterImageFile file("C:\\PICTURES\\A.XYZ", ImageFileTypeCode::Unsupported);
  ImageFileInfo info;
  EXPECT_EQ(file.ReadInfo(info), ImageStatus::ReadFailure);
}

}  // namespace
}  // namespace loomcast
