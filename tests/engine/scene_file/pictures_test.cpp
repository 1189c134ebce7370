// Finding a scene's pictures, and making materials for the pictures of old files.

#include "engine/core/path.h"
#include "engine/core/scope_guard.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene_file/picture_table.h"
#include "engine/scene_file/records/material_codecs.h"
#include "tests/engine/scene_file/sample_scene.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene_file/scene_state.h"

namespace loomcast {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Opens scenes that the tests build in memory and checks which registered images the scene's
// materials end up showing. PicturesTest writes picture files to a folder of its own, lists them
// in the scene's picture table and looks at the result through the first layer of a named mesh.
// OldPicturesTest, further down, opens its scenes in format 7 of the old layout, where materials
// are made from picture numbers and reflections. Both fixtures fill `scene` first and open it
// afterwards, so anything added after an opening needs another one to take effect.
class PicturesTest : public SceneFileTest {
 protected:
  /// Adds a quad that shows the file.
  void Show(std::string name, std::string path) {
    scene.AddMesh(std::move(name), sw::Quad()).Texture(scene.AddPictureFile(std::move(path)));
  }

  std::string WriteTga(std::string_view name, Pixel colour) const {
    // The picture is 2 by 2 pixels of one colour, which is why tests compare the pixels with a
    // list of four. The returned path goes straight into the scene's picture table.
    return folder.Write(name, MakeFlatTga({2, 2}, colour));
  }

  // Looks at the first layer of the mesh's first polygon. If that layer was dropped, at(0) throws
  // and the test fails there, so a test that expects no layer has to look at the mesh's slots
  // instead.
  static ImageHandle PictureOf(std::string_view name) { return LayersOf(name, 0).at(0).picture; }
  static std::vector<Pixel> PixelsOn(std::string_view name) {
    return PixelsOf(*ResolveImageHandle(PictureOf(name)));
  }
  // The question carries the address of the loader's own record as its first argument. Writing
  // through the returned reference is how an answer hands a new path back, so this may be used
  // only on questions that carry such a record.
  static ImageFileRecord& RecordIn(const HostQuestion& question) {
    return *reinterpret_cast<ImageFileRecord*>(question.arguments.at(0));
  }

  /// Makes the test's folder the current one for a scope.
  auto EnterFolder() const {
    // The guard keeps `before` by value because the local is gone when it runs. A caller must give
    // the returned guard a name: a discarded one would change back at once. The folder is a member
    // of the fixture, so it outlives a guard held in a test's body.
    Path before;
    EXPECT_TRUE(before.SetToCurrentDirectory());
    EXPECT_TRUE(Path(folder.PathOf()).ChangeToDriveAndDirectory());
    return ScopeGuard([before] { EXPECT_TRUE(before.ChangeToDriveAndDirectory()); });
  }

  const TempFolder folder;
  sw::Scene scene;
};

// The first two names differ in folder and case but are one file name, while a.img differs from
// a.pic in its extension. The test writes nothing at the second path, so that mesh can be red only
// if it was matched by name with the picture found for the first.
TEST_F(PicturesTest, AFileNameStandsForOnePictureWhateverItsFolder) {
  Show("First", WriteTga("a.pic", kRed));
  Show("Same", "Q:\\elsewhere\\A.PIC");
  Show("Other", WriteTga("a.img", kBlue));
  ASSERT_TRUE(OpenScene(scene));

  EXPECT_THAT(PixelsOn("First"), ElementsAre(kRed, kRed, kRed, kRed));
  EXPECT_EQ(PictureOf("Same"), PictureOf("First"));
  // The two meshes share one image, and each of them accounts for one use of it.
  EXPECT_EQ(UsesOf(PictureOf("First")), 2);
  EXPECT_THAT(PixelsOn("Other"), Each(kBlue));
}

TEST_F(PicturesTest, AMissingPictureCostsOnlyItsLayer) {
  const sw::PictureNumber missing = scene.AddPictureFile(folder.PathOf("gone.tga"));
  // This file exists but does not hold a picture, so it takes the path of a failed read and not
  // that of a failed search.
  const sw::PictureNumber damaged = scene.AddPictureFile(folder.Write("bad.tga", "no picture"));
  const sw::PictureNumber present = scene.AddPictureFile("SKY.TGA");
  // The mask is number 0, which is the place of the first layer. That layer's picture is missing,
  // so the mask has to go with it, or it would point at the wrong layer once the second has moved
  // up.
  scene.AddMesh("Layers", sw::Quad()).Texture(missing).Layer({.picture = present, .mask = 0});
  // Number 300 lies far past the three pictures of the table and is treated like a picture that
  // was not found.
  scene.AddMesh("Bare", sw::Quad()).Texture(damaged).Texture(300);
  ASSERT_TRUE(OpenScene(scene));

  ASSERT_THAT(LayersOf("Layers", 0), SizeIs(1));
  EXPECT_EQ(PictureOf("Layers"), sky);
  EXPECT_FALSE(LayersOf("Layers", 0)[0].mask);
  // One layer is left on a quad with four corners. Coordinates kept for the lost layer as well
  // would make eight.
  EXPECT_THAT(MeshNamed("Layers").textureCoords, SizeIs(4));
  EXPECT_THAT(MeshNamed("Bare").slots, IsEmpty());
  // The two images are those of the fixture, so neither the missing nor the damaged file has left
  // an entry behind.
  EXPECT_THAT(GetImageRegistry().RegisteredImages(), SizeIs(2));

  // With this option the same scene, which has just opened, is refused.
  Options().engine.missingPictures = MissingPictures::FailLoad;
  EXPECT_FALSE(OpenScene(scene));
}

// Both host pictures have the same name, yet each must get an image of its own. This differs from
// picture files, where an equal name means a shared image.
TEST_F(PicturesTest, MakesBlankPicturesForTheHostAndTheRenderer) {
  scene.AddHostPicture("Slide");
  scene.AddHostPicture("Slide");
  scene.AddPlaceholderPicture();
  ASSERT_TRUE(OpenScene(scene));

  EXPECT_NE(GetTableImageHandle(0), GetTableImageHandle(1));
  const ImageBase& host = *ResolveImageHandle(GetTableImageHandle(0));
  EXPECT_EQ(host.GetSize(), (PixelSize{16, 16}));
  EXPECT_EQ(host.TextureCache().flags, Flags(TextureCacheFlag::PlaceholderAllowed));
  const ImageBase& placeholder = *ResolveImageHandle(GetTableImageHandle(2));
  // The size fits a view of 4 to 3 whose shorter side becomes 16: 16 * 4 / 3 is 21.3, cut to 21.
  EXPECT_EQ(placeholder.GetSize(), (PixelSize{21, 16}));
  EXPECT_EQ(placeholder.GetSourceFileName(), "Envrn#1");
  EXPECT_EQ(placeholder.TextureCache().flags, Flags(TextureCacheFlag::MadeForMaterial));

  // Without the option a host picture is a file like any other, and the table keeps the last one.
  const ImageHandle earlier = GetTableImageHandle(0);
  // No file exists for the host pictures, so with the option off nothing is found for place 0, and
  // the handle from the first opening is still there.
  Options().engine.usePlaceholderPictures = false;
  ASSERT_TRUE(OpenScene(scene));
  EXPECT_EQ(GetTableImageHandle(0), earlier);
  // Emptying the table first shows that the handle above was a leftover and not something the
  // second opening found.
  Restart();
  EXPECT_FALSE(GetTableImageHandle(0));
}

TEST_F(PicturesTest, SetsTheBackgroundAndTheForeground) {
  scene.AddPicture({.path = "WOOD.TGA", .foreground = true});
  scene.AddPicture({.path = "SKY.TGA", .background = true});
  // Each format starts from a fresh scene, so the background set by the first pass cannot satisfy
  // the checks of the second.
  for (const sw::Format format : {sw::Format{5, sw::Layout::Old}, sw::Format{9}}) {
    Restart();
    ASSERT_TRUE(OpenScene(scene, format));
    EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Picture);
    EXPECT_EQ(RenderSettings().background.picture, sky);
  }
  // Standing after the loop, this looks at the result of the format 9 load alone.
  EXPECT_EQ(RenderSettings().foreground, (Foreground{wood, ForegroundFlag::Shown}));
}

// Four questions are expected for six meshes. The lost file is asked about twice, since the first
// answer names a file that does not exist. The mesh "Again" finds the picture by name and causes
// no question. The gone file is asked about once, and its refusal also holds for "StillGone". The
// two .pro pictures together cause the single ProcedurePicture question.
TEST_F(PicturesTest, AsksTheHostOnceAboutEachMissingFile) {
  Show("Found", folder.PathOf("lost.tga"));
  Show("Again", folder.PathOf("LOST.TGA"));
  Show("Gone", folder.PathOf("gone.tga"));
  Show("StillGone", folder.PathOf("gone.tga"));
  Show("Marble", "marble.pro");
  Show("Granite", "granite.PRO");

  RecordingHost host;
  host.answer = [&](const HostQuestion& question) {
    if (question.code != HostQuestionCode::FileMissing) return 0;
    ImageFileRecord& record = RecordIn(question);
    // The name is compared without its extension, which the record's path keeps apart from the
    // name. Answering 0 gives the file up.
    if (record.path.name == "gone") return 0;
    // The second argument counts the attempts for one file, beginning at 1.
    const bool firstTime = question.arguments.at(1) == 1;
    // The usable file is written only when the second attempt is answered, so it cannot be found
    // before that.
    record.path =
        FilePath::From(firstTime ? folder.PathOf("wrong.tga") : WriteTga("new.tga", kRed));
    // Answering 1 makes the loader try again with the path now in the record.
    return 1;
  };
  ASSERT_TRUE(OpenScene(scene));

  using enum HostQuestionCode;
  EXPECT_THAT(host.questions, ElementsAre(FileMissing, FileMissing, FileMissing, ProcedurePicture));
  EXPECT_THAT(PixelsOn("Found"), ElementsAre(kRed, kRed, kRed, kRed));
  EXPECT_EQ(PictureOf("Again"), PictureOf("Found"));
  EXPECT_THAT(MeshNamed("StillGone").slots, IsEmpty());
}

// The host answers with a file called wood.tga, the name of a picture that is already registered.
// A successful load puts the green pixels into that existing image, while a failed one must leave
// the old pixels as they were.
TEST_F(PicturesTest, TheHostsFileRenewsARegisteredPictureOnlyIfTheLoadSucceeds) {
  const auto inFolder = EnterFolder();
  RecordingHost host;
  host.answer = [&](const HostQuestion& question) {
    // The question's code is not looked at here, since the scene's only picture is a missing file
    // and its record is what the question carries.
    RecordIn(question).path = FilePath::From(WriteTga("wood.tga", kGreen));
    return 1;
  };
  Show("Table", "lost.tga");
  // The copy has the same mesh and picture, and gets a shape of 20000 points that makes its load
  // fail. The original stays as it was for the load that must succeed.
  sw::Scene failing = scene;
  failing.AddGroup("Curve").spline.emplace().points.resize(20000);

  const SceneState before;
  ASSERT_FALSE(OpenScene(failing));
  EXPECT_EQ(before.FindChange(), "");

  ASSERT_TRUE(OpenScene(scene));
  // The handle is still the registered one; the check of the pixels below shows that its content
  // was replaced.
  EXPECT_EQ(PictureOf("Table"), wood);
  EXPECT_EQ(UsesOf(wood), 1);
  EXPECT_THAT(PixelsOn("Table"), ElementsAre(kGreen, kGreen, kGreen, kGreen));
}

// The two pictures are found by different ways: OAK.TGA exists only as a file in the PICTURES
// folder, while FOG.PCX is never written and exists only as a registered image.
TEST_F(PicturesTest, OldFilesFindTheirPicturesByKindInThePicturesFolder) {
  const auto inFolder = EnterFolder();
  folder.MakeFolder("PICTURES");
  WriteTga("PICTURES/OAK.TGA", kRed);
  const ImageHandle grey = RegisterPictureNamed("FOG.PCX", PixelCode::Grey8);
  scene.AddPictureFile("");
  Show("Oak", "OAK.TGA");
  Show("Fog", "FOG.PCX");
  ASSERT_TRUE(OpenScene(scene, {7, sw::Layout::Old}));

  EXPECT_THAT(PixelsOn("Oak"), ElementsAre(kRed, kRed, kRed, kRed));
  EXPECT_EQ(PictureOf("Fog"), grey);
  // The colour map of the material follows from the Grey8 pixels of the image, since the scene
  // itself names only the picture.
  EXPECT_EQ(LayersOf("Fog", 0)[0].colourMap, ColourMap::Grey);
}

class OldPicturesTest : public SceneFileTest {
 protected:
  // The order of these calls decides the picture numbers: the third call gives GONE.TGA number 2,
  // which kGone repeats. No such picture exists, so a reference to it stands for one within the
  // table that cannot be found.
  OldPicturesTest() {
    scene.AddPictureFile("WOOD.TGA");
    scene.AddPictureFile("SKY.TGA");
    scene.AddPictureFile("GONE.TGA");
  }

  bool Open() const { return OpenScene(scene, {7, sw::Layout::Old}); }
  static std::vector<MaterialId> SlotsOf(std::string_view name) {
    return {MeshNamed(name).slots.begin(), MeshNamed(name).slots.end()};
  }

  static constexpr sw::PictureNumber kGone = 2;
  static constexpr sw::Material kSkySphere{kSky, false, sw::Reflection::SphereMap};
  sw::Scene scene;
};

// Ball has a reflection that is rendered and one that shows a picture, and Pond has a mirror and a
// reflection whose picture is missing. Such a reflection covers the model as a whole, so it shows
// on whichever polygon is looked at, here the sixth of the box.
TEST_F(OldPicturesTest, AnObjectsReflectionsBecomeLayersOfTheWholeModel) {
  scene.AddMesh("Ball", sw::Box(1, 1, 1))
      .Layer({kGone, false, sw::Reflection::Environment})
      .Layer(kSkySphere)
      .At({1, 2, 3});
  // The number kGone + 1 is 3, one past the table of three pictures, so this reflection cannot be
  // made.
  scene.AddMesh("Pond", sw::Quad())
      .Layer({kWood, false, sw::Reflection::Mirror})
      .Layer({kGone + 1, false, sw::Reflection::SphereMap});
  ASSERT_TRUE(Open());

  const std::vector<MaterialRecord> layers = LayersOf("Ball", 5);
  ASSERT_THAT(layers, SizeIs(2));
  EXPECT_EQ(layers[0].mappingKind, MappingKind::RenderedEnvironment);
  EXPECT_EQ(layers[0].textureKind, TextureKind::RenderedReflection);
  EXPECT_EQ(layers[0].amount, 0x4000);
  // The ball was moved to {1, 2, 3}, so a matrix left at its default would not pass.
  EXPECT_EQ(layers[0].textureMatrix, Named("Ball").matrix);
  // The reflection names a picture that was not found, but it is rendered and needs no file. It
  // gets a placeholder image instead.
  EXPECT_EQ(ResolveImageHandle(layers[0].picture)->GetSourceFileName(), "Envrn#1");
  EXPECT_EQ(layers[1].mappingKind, MappingKind::EnvironmentSphere);
  EXPECT_EQ(layers[1].picture, sky);
  // The way of looking the reflections up is left to the renderer's settings.
  EXPECT_EQ(layers[1].flags,
            (Flags{MaterialFlag::InUse, MaterialFlag::ModelWide, MaterialFlag::Filtered}));
  // Both slots are counted as the model's own, which is what makes the layers apply to all of its
  // polygons.
  EXPECT_EQ(GetModel(Named("Ball").Model()).modelSlotCount, 2);
  // A box has 6 faces with 4 corners each, so 24 coordinates are needed for each of the two
  // layers, 48 in all.
  EXPECT_THAT(MeshNamed("Ball").textureCoords, SizeIs(2 * 24));
  // No picture lies on the polygons themselves.
  const Flags<PolygonFlag> mapped = MeshNamed("Ball").polygons[5].flags;
  EXPECT_TRUE(mapped.HasAll(PolygonFlag::SphereMapped, PolygonFlag::RenderedMapped));
  EXPECT_FALSE(mapped.Has(PolygonFlag::Textured));
  EXPECT_EQ(Named("Ball").materialFeatures,
            (Flags{MaterialFeature::RenderedEnvironment, MaterialFeature::EnvironmentSphere}));
  // The numbers have been turned into materials and are cleared in the object.
  EXPECT_EQ(Named("Ball").oldPictureNumbers, 0);

  // A missing sphere picture leaves the mirror.
  ASSERT_THAT(LayersOf("Pond", 0), SizeIs(1));
  EXPECT_EQ(Named("Pond").materialFeatures, Flags(MaterialFeature::FlatMirror));
  EXPECT_TRUE(
      ResolveImageHandle(wood)->TextureCache().flags.Has(TextureCacheFlag::MadeForMaterial));
}

// The four materials are numbered in the order of the objects. The group's reflection gives
// material 0, which its direct and nested meshes share. Two separate meshes with equal reflections
// share material 1. Pictures laid on polygons are not shared in this way, so the two painted
// meshes get materials 2 and 3.
TEST_F(OldPicturesTest, SharesMaterialsWithinAGroupAndBetweenEqualReflections) {
  sw::Node& group = scene.AddGroup("Group").Layer(kSkySphere);
  group.AddMesh("Member", sw::Quad());
  group.AddBulb("Lamp", {});
  group.AddGroup("Inner").AddMesh("Nested", sw::Quad());
  scene.AddMesh("Alone", sw::Quad()).Layer(kSkySphere);
  scene.AddMesh("Likewise", sw::Quad()).Layer(kSkySphere);
  scene.AddMesh("Painted", sw::Quad()).Texture(kSky);
  scene.AddMesh("Painted2", sw::Quad()).Texture(kSky);
  scene.AddMesh("Plain", sw::Quad());
  ASSERT_TRUE(Open());

  EXPECT_THAT(SlotsOf("Member"), ElementsAre(MaterialId(0)));
  EXPECT_THAT(SlotsOf("Nested"), ElementsAre(MaterialId(0)));
  EXPECT_EQ(Materials()[0].owner, FindObjectByName("Group"));
  EXPECT_TRUE(Materials()[0].flags.Has(MaterialFlag::OwnedByGroup));
  // The lamp is in the group but has no mesh to reflect anything, so the group's material leaves
  // no feature on it.
  EXPECT_TRUE(Named("Lamp").materialFeatures.IsEmpty());
  EXPECT_THAT(SlotsOf("Alone"), ElementsAre(MaterialId(1)));
  EXPECT_THAT(SlotsOf("Likewise"), ElementsAre(MaterialId(1)));
  EXPECT_THAT(SlotsOf("Painted"), ElementsAre(MaterialId(2)));
  EXPECT_THAT(SlotsOf("Painted2"), ElementsAre(MaterialId(3)));
  EXPECT_THAT(SlotsOf("Plain"), IsEmpty());
  // One use for each of the four materials, however many meshes share them.
  EXPECT_EQ(UsesOf(sky), 4);
}

TEST_F(OldPicturesTest, EachPictureOfTheTableHasRoomForAMaterial) {
  scene.AddMesh("Painted", sw::Quad()).Texture(kSky);
  ASSERT_TRUE(Open());

  // Two of the three pictures were found.
  ASSERT_EQ(MaterialCount(), 2);
  EXPECT_EQ(Materials()[0].picture, sky);
  EXPECT_TRUE(MeshNamed("Painted").polygons[0].flags.Has(PolygonFlag::Textured));
  // The second place was made for the other picture that was found, and no mesh uses it, so it
  // still equals a default record.
  EXPECT_EQ(Materials()[1], MaterialRecord());
}

// The first and third faces show wood and the middle one a missing picture. Since the pictures of
// the faces differ, each face with a picture gets its own material, even though both show the same
// one.
TEST_F(OldPicturesTest, PolygonsWithUnequalPicturesGetAMaterialEach) {
  sw::Node& strip = scene.AddMesh("Strip", sw::Grid(3, 1));
  strip.TextureFace(0, kWood).TextureFace(1, kGone).TextureFace(2, kWood);
  // A negative value shows that the sign survives the conversion.
  strip.mesh->faces[2].corners[0].u = -0.5f;
  const sw::Camera camera{.eye = {1, 2, 3}, .lens = 4, .orientation = Matrix4::RotationY(90)};
  scene.AddCamera("Cam", camera);
  ASSERT_TRUE(Open());

  EXPECT_THAT(SlotsOf("Strip"), ElementsAre(MaterialId(0), MaterialId(1)));
  EXPECT_THAT(LayersOf("Strip", 1), IsEmpty());
  // The first face takes coordinates 0 to 3 and the middle one takes none, so number 4 is the
  // first corner of the third face, whose u was set above.
  EXPECT_THAT(MeshNamed("Strip").textureCoords[4].ToVec3(), IsNear(Vec3{-0.5f, 0, 0}));

  // They count as projected from the file's camera: its view matrix, but for the mirroring of z.
  const MaterialRecord material = LayersOf("Strip", 2).at(0);
  EXPECT_FALSE(material.flags.Has(MaterialFlag::ModelWide));
  EXPECT_EQ(material.projectionLens, 4);
  // Mirroring z a second time cancels the mirroring in the stored projection, which leaves the
  // plain view matrix to compare with.
  EXPECT_THAT(
      material.projection * Matrix4::Scaling({1, 1, -1}),
      IsNear(BuildWorldToViewMatrix({.orientation = camera.orientation, .eye = camera.eye})));
}

// The shorter side is brought down to 16 and the other follows in proportion: 100 by 300 becomes
// 16 by 48. A view of 40 by 10 keeps its size because its shorter side is already below 16. The
// same image is resized in each pass, so the result has to come from the view and not from the
// size it had before.
TEST_F(OldPicturesTest, PlaceholdersTakeTheShapeOfTheView) {
  const ImageHandle picture = CreateEnvironmentPicture();
  for (const auto& [view, expected] : {std::pair<PixelSize, PixelSize>{{100, 300}, {16, 48}},
                                       {{500, 500}, {16, 16}},
                                       {{40, 10}, {40, 10}}}) {
    SetViewportRect(Viewport::OfSize(view.width, view.height));
    SizeEnvironmentPictureToView(picture);
    EXPECT_EQ(ResolveImageHandle(picture)->GetSize(), expected);
  }
}

}  // namespace
}  // namespace loomcast
