// Good files: what a load and a merge make of them.

#include "engine/core/memory_stream.h"
#include "engine/core/path.h"
#include "engine/core/scope_guard.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene/spline/tessellation.h"
#include "engine/scene_file/picture_table.h"
#include "tests/engine/scene_file/sample_scene.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene_file/scene_state.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Follows the names downwards, one level of children for each. The path needs at least one name,
// because the final cast holds for a child and not for the scene, and each name must exist, as the
// search result is dereferenced unchecked. The reference points into the scene passed in, so a
// temporary scene serves only within the same expression.
const sw::Node& Find(const sw::Parent& parent, std::initializer_list<std::string_view> path) {
  const sw::Parent* at = &parent;
  for (const std::string_view name : path)
    at = &*std::ranges::find(at->children, name, &sw::Node::name);
  return static_cast<const sw::Node&>(*at);
}

/// The loaded mesh has the described one's vertices and corners, and on the faces that have a
/// picture its texture positions.
void ExpectMesh(const sw::Node& node, const std::vector<ImageHandle>& pictureOfFace) {
  // `pictureOfFace` needs an entry for each face of the node, in its order; a null handle says
  // that the face must have come out untextured.
  SCOPED_TRACE(node.name);
  const MeshView mesh = MeshNamed(node.name);
  EXPECT_THAT(mesh.vertices, ElementsAreArray(node.mesh->vertices));
  // Stops here on a mismatch, because the loop uses the loaded face's index on the described
  // faces.
  ASSERT_EQ(mesh.polygons.size(), node.mesh->faces.size());

  for (const Face face : Faces(mesh)) {
    const sw::Face& described = node.mesh->faces[face.index];
    const ImageHandle picture = pictureOfFace[face.index];
    EXPECT_EQ(face.polygon.flags.Has(PolygonFlag::FurtherContour), described.hole);
    EXPECT_EQ(face.polygon.flags.Has(PolygonFlag::Flat), described.flat);
    EXPECT_EQ(face.polygon.flags.Has(PolygonFlag::Textured), bool(picture));
    ASSERT_EQ(face.corners.size(), described.corners.size());
    // A textured face has one slot for its single layer, and a plain one has none.
    ASSERT_EQ(face.polygon.slotCount, picture ? 1 : 0);

    for (size_t i = 0; i < face.corners.size(); ++i) {
      const sw::Corner& corner = described.corners[i];
      EXPECT_EQ(face.corners[i].vertex, corner.vertex);
      // Coordinates are checked on textured faces alone; the others have no slot to give them a
      // meaning.
      if (!picture) continue;
      EXPECT_THAT(mesh.textureCoords[face.corners[i].firstTextureCoord].ToVec3(),
                  IsNear(Vec3{corner.u, corner.v, 0}));
    }
    for (const MaterialRecord& material : LayersOf(node.name, face.index)) {
      EXPECT_EQ(material.picture, picture);
      // The material must belong to this very object, which matters after a merge, when two
      // objects have the same look.
      EXPECT_EQ(material.owner, FindObjectByName(node.name));
      EXPECT_EQ(material.colourMap, ColourMap::Colour);
      EXPECT_EQ(material.textureKind, TextureKind::Explicit);
      EXPECT_TRUE(material.flags.Has(MaterialFlag::InUse));
      EXPECT_THAT(material.tileWindow, ElementsAre(0, 0, -1, -1));
      EXPECT_THAT(material.textureWindow, ElementsAre(0, 0, 0, 1, 1, 1, 1, 0));
      EXPECT_EQ(material.samplingDepth, 2);
    }
  }
}

enum class Source { Memory, File };

// Writes the sample scene in the format and layout of the parameter, opens it from memory or from
// a file, and compares the scene with what was described. Differences between formats are
// expressed in the expectations, not in separate tests.
class EveryFormatTest : public SceneFileTest,
                        public testing::WithParamInterface<std::tuple<int, sw::Layout, Source>> {
 protected:
  // A failed assertion here keeps the test body from running on a scene that was not loaded.
  void SetUp() override {
    const sw::Bytes bytes = Encode(scene, format);
    if (std::get<Source>(GetParam()) == Source::Memory) {
      ASSERT_TRUE(OpenScene(bytes));
    } else {
      // The folder object ends with this block, so the checks run after it has gone.
      const TempFolder folder;
      ASSERT_TRUE(OpenSceneFile(FilePath::From(folder.Write("sample.mdl", bytes))));
    }
  }

  void ExpectObjects() const {
    // Brackets enclose children. Neither the start light LtBulb1 nor the file's camera Cam is
    // listed: the load replaces the one and leaves out the other's object.
    EXPECT_EQ(DescribeTree(), "- Stage(Slide Crate(Lid) Sheet) Frame Key");
    EXPECT_EQ(Named("Stage").type, ObjectType::Group);
    EXPECT_EQ(Named("Stage").matrix, Find(scene, {"Stage"}).matrix);
    EXPECT_EQ(Named("Slide").colour, (SceneColour{255, 255, 255, 40}));
    EXPECT_EQ(Named("Slide").highlightStrength, 0.5f);
    EXPECT_EQ(Named("Slide").highlightSize, 7);
    EXPECT_EQ(Named("Slide").flags, (Flags{ObjectFlag::Visible, ObjectFlag::InUse}));
    EXPECT_EQ(Named("Slide").shadingMode, ShadingMode::PerPixel);
    EXPECT_EQ(Named("Sheet").shadingMode, ShadingMode::PerVertex);
    EXPECT_EQ(Named("Lid").shadingMode, ShadingMode::AngleTable);
    EXPECT_EQ(Named("Lid").pivot, (Vec3{0, 0, 3}));
  }

  void ExpectMeshes() const {
    // Such files can say nothing about textures.
    const bool textured = format.digit < 8 || format.layout == sw::Layout::Current;
    // Where the format carries no textures, both handles stay null, and ExpectMesh then demands
    // bare faces in their place.
    const ImageHandle none, w = textured ? wood : none, s = textured ? sky : none;
    ExpectMesh(Find(scene, {"Stage", "Slide"}), {s});
    // One entry for each of the six faces: the second has wood, the fifth sky.
    ExpectMesh(Find(scene, {"Stage", "Crate"}), {none, w, none, none, s, none});
    ExpectMesh(Find(scene, {"Stage", "Sheet"}), std::vector<ImageHandle>(8));
    ExpectMesh(Find(scene, {"Frame"}), {w, w});

    EXPECT_EQ(Named("Crate").flags.Has(ObjectFlag::PolygonMaterials), textured);
    EXPECT_EQ(Named("Slide").materialFeatures.Has(MaterialFeature::ColourMap), textured);
    // Slide and Crate each have a material with this picture. Without textures the count is 0, yet
    // the picture still has its place in the table.
    EXPECT_EQ(UsesOf(sky), textured ? 2 : 0);
    EXPECT_EQ(GetTableImageHandle(kSky), sky);

    const ModelRecord& crate = GetModel(Named("Crate").Model());
    EXPECT_EQ(crate.minimum, (Vec3{-1, -2, -3}));
    EXPECT_EQ(crate.maximum, (Vec3{1, 2, 3}));
    EXPECT_TRUE(crate.IsClosedSolid());
    // The whole set is compared, so the flat Slide must not be marked as a closed solid as the
    // Crate is.
    EXPECT_EQ(GetModel(Named("Slide").Model()).flags, Flags(ModelFlag::BoundsValid));
    const PolygonRecord& back = MeshNamed("Crate").polygons[sw::kBack];
    EXPECT_TRUE(back.flags.Has(PolygonFlag::OwnColour));
    EXPECT_EQ(back.colour, (SceneColour{200, 0, 9}));
  }

  void ExpectShape() const {
    const ShapeId shape = Named("Sheet").splineShape;
    // Asserted first, because a point is picked by index below.
    ASSERT_EQ(ControlPoints(shape).size(), 16u);
    EXPECT_EQ(GetSplineShape(shape).owner, FindObjectByName("Sheet"));
    EXPECT_EQ(ControlPoints(shape)[5], (ControlPointRecord{.position = {-4, -4, 9}}));
    EXPECT_FALSE(Named("Slide").splineShape);

    // The engine's evaluation of the shape gives the writer's mesh.
    std::ranges::fill(EditModelVertices(Named("Sheet").Model()), Vec3());
    ASSERT_TRUE(TessellateSplineShape(shape));
    const std::vector<Vec3>& expected = Find(scene, {"Stage", "Sheet"}).mesh->vertices;
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_THAT(MeshNamed("Sheet").vertices[i], IsNear(expected[i]));
  }

  void ExpectLightAndCamera() const {
    ASSERT_EQ(LightCount(), 1);
    const LightRecord light = ReadLight(Named("Key").Light()).value();
    // Local and world position agree because the light hangs directly under the root and its
    // object isn't moved.
    EXPECT_EQ(light.localPosition, (Vec3{5, 6, 7}));
    EXPECT_EQ(light.worldPosition, (Vec3{5, 6, 7}));
    EXPECT_EQ(light.flags, Flags(LightFlag::CastsShadow));
    EXPECT_FLOAT_EQ(light.coneAngle, 0.2617994f);
    EXPECT_EQ(Named("Key").colour, (SceneColour{255, 240, 200}));

    EXPECT_EQ(Cameras().mainCamera, ObjectId(1));
    // The current camera keeps the default distance, while slot 1 holds the eye {1, 2, 300}.
    // Loading a view and adopting it are thus told apart.
    EXPECT_EQ(CurrentCamera().eye, (Vec3{0, 0, kDefaultTargetDistance}));
    EXPECT_EQ(CameraRecordAt(CameraId(1)).eye, (Vec3{1, 2, 300}));
    EXPECT_EQ(CameraRecordAt(CameraId(1)).iconScale, 1);
  }

  // Takes a copy of the settings from before the load and changes just what the format can carry.
  // The comparison of the whole record then also shows that nothing else was touched.
  void ExpectSettings(SceneRenderSettings expected) const {
    // The file has 8 bits for a channel and the setting 16, so 44 becomes 44 * 256 = 11264.
    expected.background.colour = {44 * 256, 55 * 256, 66 * 256};
    expected.fog = {true, 10, 500, 0.5};
    // The third value is passed through from before, because a load leaves it alone.
    expected.shadows = {true, false, expected.shadows.alwaysPrepared, 10, 3, 1, 7};
    expected.flares = {50, 45, 60, 6, true, 15};
    expected.edgeOptions = EdgeOption::DoubleResolution;
    expected.depthTolerance = 33;
    expected.specularMode = SpecularMode::Exponential;
    expected.blackout = true;
    expected.perPixelPointLights = false;
    expected.environmentReach = 4.5;
    // Formats below digit 8 carry none of these, so there the earlier values must survive.
    if (format.digit >= 8) {
      expected.showBackground = false;
      expected.softEdgeSpread = 20;
      expected.flags.Clear(SceneRenderFlag::SceneReflections);
      expected.flags.Set(SceneRenderFlag::FilteredTextures);
      expected.keepAlpha = true;
      expected.fields = FieldSelector::EvenLines;
      expected.antiAlias = {3, 5};
      // Clears the top three bits of the word and keeps the other 29.
      expected.optionWords[2] &= 0x1FFFFFFF;
    }
    EXPECT_TRUE(RenderSettings() == expected);
    EXPECT_EQ(GetSceneObject(kAmbientObject).colour, (SceneColour{11, 128, 255}));
    EXPECT_EQ(SceneLengthUnit().unit, LengthUnit::Metres);
  }

  const sw::Scene scene = SampleScene();
  const sw::Format format{std::get<int>(GetParam()), std::get<sw::Layout>(GetParam())};
  // Member initialisers run in the constructor, ahead of SetUp, so this is the state before the
  // file is opened.
  const SceneRenderSettings settingsBefore = RenderSettings();
};

TEST_P(EveryFormatTest, LoadsTheSampleScene) {
  ExpectObjects();
  ExpectMeshes();
  ExpectShape();
  ExpectLightAndCamera();
  ExpectSettings(settingsBefore);
}

// The range leaves out its end, so the digits are 5 to 9; with two layouts and two sources that
// makes 20 runs.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormatTest,
                         testing::Combine(testing::Range(5, 10),
                                          testing::Values(sw::Layout::Current, sw::Layout::Old),
                                          testing::Values(Source::Memory, Source::File)));

using LoadTest = SceneFileTest;

TEST_F(LoadTest, ReadsChunksInAnyOrderWithOrWithoutCounts) {
  sw::ChunkFile file = EncodeChunks(SampleScene());
  std::ranges::reverse(file.chunks);
  // The counts are present but all zero, so the loader can't take its sizes from them.
  std::ranges::fill(file.Body(sw::ChunkType::RecordCounts), 0);
  file.recordSizes.resize(14);
  // A type that the loader doesn't know, with an empty body, has to be passed over.
  file.chunks.push_back({static_cast<sw::ChunkType>(77), {}});
  sw::Bytes bytes = file.Join();
  // The directory's order need not be the file's either. Here it starts with the objects.
  const auto directory = bytes.begin() + 38 + 2 * 14;
  // Turns the list by three entries, 18 bytes, without moving the chunks they point to.
  std::rotate(directory, directory + 6 * 3, directory + 6 * file.chunks.size());

  ASSERT_TRUE(OpenScene(bytes));
  EXPECT_EQ(ReadLight(Named("Key").Light())->localPosition, (Vec3{5, 6, 7}));
  EXPECT_EQ(RenderSettings().antiAlias.kernelSize, 5);

  // The second load goes further and has neither the counts nor the record sizes.
  file.Remove(sw::ChunkType::RecordCounts);
  file.recordSizes.clear();
  ASSERT_TRUE(OpenScene(file.Join()));
  // Two loads bring five models each, for Slide, Crate, Lid, Sheet and Frame, and one more belongs
  // to neither.
  EXPECT_EQ(ModelCount(), 11);
}

TEST_F(LoadTest, ChunksBeforeTheObjectsNameNoneOfThem) {
  sw::Scene scene = SampleScene();
  // A camera inside a group is one that a load keeps, so its lost record can be observed.
  scene.AddGroup("Rig").AddCamera("Inner", {.lens = 2});
  sw::ChunkFile file = EncodeChunks(scene);
  const auto isNamingObjects = [](const sw::Chunk& chunk) {
    using enum sw::ChunkType;
    return chunk.type == Lights || chunk.type == Splines || chunk.type == Cameras;
  };
  // Moves the three kinds ahead of the objects and otherwise keeps the order. Their records refer
  // to objects, and at that point none has been read.
  std::ranges::stable_partition(file.chunks, isNamingObjects);
  ASSERT_TRUE(OpenScene(file.Join()));

  // The light object becomes a plain bulb, and the others go without their records.
  EXPECT_EQ(DescribeTree(), "- Stage(Slide Crate(Lid) Sheet) Frame Key Rig(Inner)");
  // The object is still a light, but its record is the default one instead of the file's.
  EXPECT_EQ(ReadLight(Named("Key").Light()), LightRecord());
  EXPECT_FALSE(Named("Sheet").splineShape);
  EXPECT_FALSE(ReadCamera(Named("Inner").Camera()));
}

TEST_F(LoadTest, ASecondLoadAddsToTheSceneAndKeepsItsLights) {
  ASSERT_TRUE(OpenScene(SampleScene()));
  // Chosen before the second load, to show that the load doesn't move the current object.
  SetCurrentObject(FindObjectByName("Lid"));
  ASSERT_TRUE(OpenScene(SampleScene()));

  // Names that are taken give way to numbers, handed out in file order: Stage becomes 1, Slide 2,
  // and so on to 7 for Key.
  EXPECT_EQ(DescribeTree(), "- Stage(Slide Crate(Lid) Sheet) Frame Key 1(2 3(4) 5) 6 7");
  // The light from the first file stays, unlike the start light, which a load replaces.
  EXPECT_EQ(LightCount(), 2);
  EXPECT_EQ(CurrentObject(), FindObjectByName("Lid"));

  // The slots of deleted cameras are used again.
  for (int i = 0; i < kCameraSlots; ++i) ASSERT_TRUE(OpenScene(SampleScene()));
}

TEST_F(LoadTest, TheLightThatAFileReplacesGivesUpItsName) {
  sw::Scene scene;
  // The file's light has the start light's name. If that light kept its name during the load, this
  // one would get a number instead.
  scene.AddSpotlight("LtBulb1", {1, 0, 0}, {0, 1, 0}, 0.5f).At({0, 0, 9}).light->specular = false;
  sw::ChunkFile file = EncodeChunks(scene);
  ASSERT_TRUE(OpenScene(file.Join()));

  EXPECT_EQ(DescribeTree(), "- LtBulb1");
  const LightRecord light = ReadLight(Named("LtBulb1").Light()).value();
  EXPECT_EQ(light.kind, LightKind::Spot);
  // The target is stored relative to the object: {0, 1, 0} moved by {0, 0, 9}.
  EXPECT_EQ(light.worldTarget, (Vec3{0, 1, 9}));
  EXPECT_EQ(light.flags, Flags(LightFlag::NoSpecular));

  // Under the other marker those bits mean nothing.
  file.marker = -1;
  ASSERT_TRUE(OpenScene(file.Join()));
  EXPECT_TRUE(ReadLight(Named("LtBulb1").Light())->flags.IsEmpty());
}

TEST_F(LoadTest, AnOldLightStaysAtItsObjectsPlaceEvenWithARecord) {
  sw::Scene scene;
  scene.AddSpotlight("Spot", {}, {0, 1, 0}, 0.5f).At({1, 2, 3});
  sw::ChunkFile file = EncodeChunks(scene, {7, sw::Layout::Old});
  // Adds the light records of a current file to one of the old layout, so two sources for the
  // position compete.
  file.chunks.push_back({sw::ChunkType::Lights, EncodeChunks(scene).Body(sw::ChunkType::Lights)});
  ASSERT_TRUE(OpenScene(file.Join()));

  const LightRecord light = ReadLight(Named("Spot").Light()).value();
  EXPECT_EQ(light.kind, LightKind::Spot);
  // The object's place wins over the position in the record.
  EXPECT_EQ(light.worldPosition, (Vec3{1, 2, 3}));
  // The 0.5 passed to the spotlight doesn't arrive; the angle is the same as that of the sample's
  // Key light.
  EXPECT_FLOAT_EQ(light.coneAngle, 0.2617994f);
}

TEST_F(LoadTest, WithoutMaterialsTheCountsOfTheirCoordinatesAndSlotsMeanNothing) {
  sw::Scene scene;
  scene.AddMesh("Bare", sw::Quad());
  sw::ChunkFile file = EncodeChunks(scene);
  // Each count has four bytes, so the -1 goes to bytes 36 and 44. A negative count would be
  // refused if it were tested, but with no materials in the file nothing uses it.
  for (const size_t kind : {9, 11})
    Patch<int32_t>(file.Body(sw::ChunkType::RecordCounts), 4 * kind, -1);
  EXPECT_TRUE(OpenScene(file.Join()));
}

TEST_F(LoadTest, KeepsOnlyGroupedAndSpecialCameras) {
  sw::Scene scene;
  scene.AddGroup("Rig").AddCamera("Inner", {.lens = 2});
  scene.AddCamera("Second", {.lens = 3, .special = true});
  // An ordinary camera at the top level, with a child that must not go down with it.
  scene.AddCamera("Outer").At({0, 5, 0}).AddMesh("Rider", sw::Quad());
  ASSERT_TRUE(OpenScene(scene));

  EXPECT_EQ(DescribeTree(), "- Rig(Inner) Second Rider");
  // Rider was described without a position of its own; once its parent is removed it takes over
  // the camera's.
  EXPECT_EQ(Named("Rider").matrix.GetTranslation(), (Vec3{0, 5, 0}));
  EXPECT_EQ(ReadCamera(Named("Inner").Camera())->lens, 2);
  // The special camera is joined to the scene's second camera, from its record as well as from the
  // camera table.
  EXPECT_EQ(ReadCamera(Named("Second").Camera())->object, Cameras().secondCamera);
  EXPECT_EQ(Cameras().owners[0], Cameras().mainCamera);
}

TEST_F(LoadTest, TheOldestFilesLeaveOutEveryCameraButTheFirst) {
  sw::Scene scene;
  sw::Node& rig = scene.AddGroup("Rig");
  rig.AddCamera("First");
  rig.AddCamera("Second");
  // Described beside the group, not in it, so its final place shows what the left-out camera does
  // to the tree.
  scene.AddSpline("After", sw::SplineSheet(1, 1));
  ASSERT_TRUE(OpenScene(scene, {5, sw::Layout::Old}));

  // What follows a left-out camera goes where the markers of the object before it say.
  EXPECT_EQ(DescribeTree(), "- Rig(First After)");
  // The spline still finds its object, although an object ahead of it in the file was skipped.
  EXPECT_TRUE(Named("After").splineShape);
}

TEST_F(LoadTest, TurnsShadowPlanesIntoSettings) {
  sw::Scene scene;
  // A flat triangle at y = -20. The load removes the object and keeps its height as a setting.
  scene.AddMesh("ShadFlor", {{{0, -20, 0}, {1, -20, 0}, {0, -20, 1}}, {{{{0}, {1}, {2}}}}});
  ASSERT_TRUE(OpenScene(scene));
  EXPECT_EQ(DescribeTree(), "-");
  EXPECT_TRUE(RenderSettings().shadowPlanes.floorOn);
  EXPECT_EQ(RenderSettings().shadowPlanes.floorHeight, -20);
}

TEST_F(LoadTest, SettlesAndKeepsHowReflectionsAreLookedUp) {
  using enum MaterialFlag;
  constexpr uint32_t kInUse = 1 << 17, kSphere = 1 << 8, kMirror = 2 << 8, kRays = 1u << 31;
  // For digit 9 a refraction index other than 1 turns a sphere lookup into a ray-traced layer as
  // well, while digit 8 stays with the sphere. The ray bit replaces the lookup: with it a sphere
  // is only ray-traced, and a mirror has neither flag.
  const struct {
    uint32_t word;
    float refraction;
    int digit;
    Flags<MaterialFlag> expected;
  } cases[] = {
      {kInUse | kSphere, 1, 9, {InUse, EnvironmentLayer}},
      {kInUse | kSphere, 1.5f, 9, {InUse, EnvironmentLayer, RayTraced}},
      {kInUse | kSphere, 1.5f, 8, {InUse, EnvironmentLayer}},
      {kInUse | kSphere | kRays, 1, 9, {InUse, RayTraced}},
      {kInUse | kMirror | kRays, 1.5f, 9, InUse},
  };
  for (const auto& [word, refraction, digit, expected] : cases) {
    // Starts afresh for each case, so that the name Ball is free and its material is the one from
    // this file.
    Restart();
    sw::Scene scene = SampleScene();
    scene.AddMesh("Ball", sw::Sphere(1, 3, 2))
        .Layer({.refractionIndex = refraction, .flagWord = word});
    ASSERT_TRUE(OpenScene(scene, {digit}));
    EXPECT_EQ(LayersOf("Ball", 0).at(0).flags, expected) << word << " in digit " << digit;
  }
}

TEST_F(LoadTest, CountsUsesBeyondWhatAFileCanStore) {
  sw::Scene scene;
  sw::Node& tiles = scene.AddGroup("Tiles").Texture(scene.AddPictureFile("WOOD.TGA"));
  // The tiles have no texture of their own and take the group's. All 300 share one material, a
  // number too large for a single byte.
  for (int i = 0; i < 300; ++i) tiles.AddMesh("T" + std::to_string(i), sw::Quad());
  ASSERT_TRUE(OpenScene(scene));

  ASSERT_EQ(MaterialCount(), 1);
  EXPECT_EQ(Materials()[0].useCount, 300);
  EXPECT_EQ(Materials()[0].owner, FindObjectByName("Tiles"));
  // A picture's uses are counted by material, not by object, so 300 tiles add up to one.
  EXPECT_EQ(UsesOf(wood), 1);
}

TEST_F(LoadTest, ReadsTheOptionalSettings) {
  sw::ChunkFile file = EncodeChunks(SampleScene());
  sw::Bytes& settings = file.Body(sw::ChunkType::Settings);
  // Look through light number 6, and ask for a background and a foreground without pictures.
  settings[24] = settings[37] = 1;
  Patch<uint16_t>(settings, 29, 2);
  Patch<uint16_t>(settings, 31, 6);
  // Switch on the second and the third group of options.
  settings[20] = 1;
  // The group further back is inserted first. In the opposite order the eight bytes at 20 would
  // have moved this position.
  settings.insert(settings.begin() + 22, {5, 0});
  settings[18] = 1;
  settings.insert(settings.begin() + 20, {1, 0, 2, 0, 3, 0, 0xFF, 0});
  const SceneOptionWords before = RenderSettings().optionWords;
  ASSERT_TRUE(OpenScene(file.Join()));

  // The low nine bits of the third word stay. The values 1, 2 and 3 go to bits 9, 13 and 18; 0xFF
  // is cut to six bits, 63, at bit 23. The 5 appears twice, in the top three bits and in the low
  // three of the last word.
  EXPECT_THAT(RenderSettings().optionWords,
              ElementsAre(before[0], before[1],
                          (before[2] & 0x1FF) | 1 << 9 | 2 << 13 | 3 << 18 | 63 << 23 | 5u << 29,
                          (before[3] & ~7u) | 5));
  EXPECT_EQ(GetViewState().viewedLight, FindObjectByName("Key"));
  // A picture was asked for, but the scene has none marked as background, so a plain colour is
  // what remains.
  EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Colour);
  EXPECT_TRUE(RenderSettings().foreground.flags.IsEmpty());
}

// A new scene takes the default words back, but for the bits that belong to whoever set them: the
// high five of the second word and all but the low three of the last.
TEST_F(LoadTest, ANewSceneResetsTheOptionWordsThatAFileSets) {
  sw::ChunkFile file = EncodeChunks(SampleScene());
  sw::Bytes& settings = file.Body(sw::ChunkType::Settings);
  settings[20] = 1;
  settings.insert(settings.begin() + 22, {5, 0});
  settings[18] = 1;
  settings.insert(settings.begin() + 20, {1, 0, 2, 0, 3, 0, 0xFF, 0});
  // Resets first, so that `defaults` really holds a new scene's words and not leftovers.
  ASSERT_TRUE(ResetSceneDatabase());
  const SceneOptionWords defaults = RenderSettings().optionWords;
  ASSERT_TRUE(OpenScene(file.Join()));
  // If the file had changed nothing, the reset below would prove nothing.
  ASSERT_NE(RenderSettings().optionWords, defaults);
  // 0xA8000000 lies within the high five bits and 0x100 above the low three, so both belong to the
  // part that a reset must leave alone.
  RenderSettings().optionWords[1] |= 0xA8000000;
  RenderSettings().optionWords[3] |= 0x100;

  ASSERT_TRUE(ResetSceneDatabase());
  // The 0xA8 at the head of the second word and the 0x100 in the last are the bits set by hand;
  // the 5 that the file put in the last word is gone.
  EXPECT_THAT(RenderSettings().optionWords,
              ElementsAre(37 | 121 << 16, 0xA87B9015, 0x0032AC5A, 0x100));
}

TEST_F(LoadTest, TheShadowFlagSwitchesTheScenesShadowsAndNeverLetsEveryObjectReceive) {
  for (const bool on : {false, true}) {
    sw::Scene scene = SampleScene();
    scene.settings.shadows.enabled = on;
    // Switched off beforehand, so a load that ties it to the shadow flag would be seen in the
    // second round.
    RenderSettings().shadows.everyObjectReceives = false;
    ASSERT_TRUE(OpenScene(EncodeChunks(scene).Join()));
    EXPECT_EQ(RenderSettings().shadows.enabled, on);
    EXPECT_FALSE(RenderSettings().shadows.everyObjectReceives);
  }
}

TEST_F(LoadTest, ShortSettingsChunksReadNothingOfTheNextChunk) {
  sw::Scene scene = SampleScene();
  scene.settings.background.red = 0;
  // With a picture marked as foreground, a foreground flag read by mistake would have something to
  // show.
  scene.pictures[kSky].foreground = true;
  sw::ChunkFile file = EncodeChunks(scene);
  // Cuts the chunk where the view settings begin, at byte 24.
  file.Body(sw::ChunkType::Settings).resize(24);
  // Ones in another chunk's body act as a marker: read as settings, they would switch things on.
  std::ranges::fill(file.Body(sw::ChunkType::BackgroundColour), 1);
  file.Body(sw::ChunkType::RenderSettings).resize(20);
  ASSERT_TRUE(OpenScene(file.Join()));

  EXPECT_TRUE(RenderSettings().foreground.flags.IsEmpty());
  EXPECT_EQ(RenderSettings().shadows.mapSizeBits, 10);
  EXPECT_EQ(RenderSettings().flares, FlareParameters());

  // Each ends at an optional group's end, or one byte into the next: the reach follows the
  // lighting's 34 bytes, the output's group ends at 51, and the anti-aliasing needs 55.
  const SceneRenderSettings before = RenderSettings();
  // The sizes grow, so each resize keeps the earlier bytes and adds ones, values that can be told
  // from the settings before. At 35 the reach is incomplete and stays; at 51 the output's group is
  // complete; 52 adds a useless byte of the next.
  for (const size_t size : {35, 51, 52}) {
    RenderSettings() = before;
    file.Body(sw::ChunkType::RenderSettings).resize(size, 1);
    ASSERT_TRUE(OpenScene(file.Join()));
    EXPECT_EQ(RenderSettings().antiAlias, before.antiAlias) << size;
    EXPECT_EQ(RenderSettings().environmentReach == before.environmentReach, size == 35) << size;
    EXPECT_EQ(RenderSettings().softEdgeSpread == before.softEdgeSpread, size < 51) << size;
  }

  // The view settings are read only whole: eight of their nine bytes leave the background as it
  // was, whatever those bytes say.
  const BackgroundKind kind = RenderSettings().background.kind;
  sw::Bytes& settings = file.Body(sw::ChunkType::Settings);
  settings = EncodeChunks(scene).Body(sw::ChunkType::Settings);
  // 24 + 8 bytes, one short of the whole group.
  settings.resize(32);
  // Picks a kind other than the present one, so that reading the incomplete group would change the
  // setting.
  settings[24] = static_cast<uint8_t>(kind == BackgroundKind::Black ? BackgroundKind::Colour
                                                                    : BackgroundKind::Black);
  ASSERT_TRUE(OpenScene(file.Join()));
  EXPECT_EQ(RenderSettings().background.kind, kind);
}

TEST_F(LoadTest, SettingsCutShortByTheEndOfTheFileGoOnWithZeros) {
  // `kept` is how many bytes of the chunk remain. With digit 9 the ambient colour is complete
  // after 8 bytes, so 7 are refused.
  const struct {
    sw::ChunkType chunk;
    int digit;
    size_t kept;
    bool loads;
  } cases[] = {
      // Beyond the ambient colour nothing is tested.
      {sw::ChunkType::Settings, 9, 8, true},
      {sw::ChunkType::Settings, 9, 7, false},
      {sw::ChunkType::Settings, 7, 106, true},
      {sw::ChunkType::Settings, 7, 103, false},
      // Shorter than the form with flares.
      {sw::ChunkType::RenderSettings, 9, 6, true},
      // Its tested fields are inside the chunk.
      {sw::ChunkType::BackgroundColour, 9, 7, false},
      {sw::ChunkType::Fog, 9, 12, false},
  };
  for (const auto& [chunk, digit, kept, loads] : cases) {
    Restart();
    sw::ChunkFile file = EncodeChunks(SampleScene(), {digit});
    const auto moved = std::ranges::find(file.chunks, chunk, &sw::Chunk::type);
    // The chunk goes to the end of the file, so that the cut is followed by nothing at all instead
    // of by another chunk's bytes.
    std::rotate(moved, moved + 1, file.chunks.end());
    file.chunks.back().body.resize(kept);
    const SceneState before;
    ASSERT_EQ(OpenScene(file.Join()), loads) << static_cast<int>(chunk) << " kept " << kept;
    if (!loads) {
      // A refused file must leave the scene exactly as it was before the attempt.
      EXPECT_EQ(before.FindChange(), "");
    } else if (chunk == sw::ChunkType::RenderSettings) {
      // Only the shadows' sizes were there.
      EXPECT_EQ(RenderSettings().shadows.mapSizeBits, 10);
      EXPECT_EQ(RenderSettings().shadows.depthBias, 0);
    }
  }

  sw::ChunkFile file = EncodeChunks(SampleScene());
  const auto settings = std::ranges::find(file.chunks, sw::ChunkType::Settings, &sw::Chunk::type);
  std::rotate(settings, settings + 1, file.chunks.end());
  file.chunks.back().body.resize(8);
  Restart();
  ASSERT_TRUE(OpenScene(file.Join()));
  // The eight bytes that were kept hold the ambient colour. The unit lay behind them and is read
  // as zero, so None takes the place of the sample's metres.
  EXPECT_EQ(GetSceneObject(kAmbientObject).colour, (SceneColour{11, 128, 255}));
  EXPECT_EQ(SceneLengthUnit().unit, LengthUnit::None);
}

TEST_F(LoadTest, AnOldFilesPictureExtentIsReadToTheLastByteOfItsSettings) {
  // Files of digit 6 lay their texture positions out on a picture whose size their settings give
  // in their last four bytes but one. Given another size, the slide's coordinates change; the same
  // size in a chunk that ends with it changes them alike.
  const auto slideCoordinates = [&](int width, bool trailingByte) {
    // Each call begins with a new scene, so that the name Slide refers to the object just loaded.
    Restart();
    sw::ChunkFile file = EncodeChunks(SampleScene(), {6, sw::Layout::Old});
    sw::Bytes& settings = file.Body(sw::ChunkType::Settings);
    EXPECT_EQ(settings.size(), 121u);
    // The width takes bytes 116 and 117 of 121. The height follows, and byte 120 is the one behind
    // the extent.
    Patch<int16_t>(settings, 116, static_cast<int16_t>(width));
    // Leaves 120 bytes, so the chunk ends with the last byte of the extent.
    if (!trailingByte) settings.pop_back();
    EXPECT_TRUE(OpenScene(file.Join()));
    const auto coords = ModelTextureCoords(Named("Slide").Model());
    // Copied out, because the next call throws away the scene that the coordinates lie in.
    return std::vector<TextureCoordRecord>(coords.begin(), coords.end());
  };
  const std::vector<TextureCoordRecord> written = slideCoordinates(640, true);
  const std::vector<TextureCoordRecord> narrower = slideCoordinates(320, true);
  // Two empty lists would be equal and say nothing about the extent.
  ASSERT_FALSE(written.empty());
  EXPECT_NE(narrower, written);
  EXPECT_EQ(slideCoordinates(320, false), narrower);
}

TEST_F(LoadTest, AModelKeepsEveryTextureCoordinatePastTheFifteenthBit) {
  // 100 x 100 textured quads: 40,000 coordinates, more than 15 bits count.
  sw::Scene scene;
  scene.AddPictureFile("PICTURES\\WOOD.TGA");
  scene.AddMesh("Floor", sw::Grid(100, 100)).Texture(kWood);
  ASSERT_TRUE(OpenScene(EncodeChunks(scene).Join()));
  // Four corners for each of 10,000 quads, none shared; a count of 15 bits would end at 32,767.
  EXPECT_EQ(ModelTextureCoords(Named("Floor").Model()).size(), 40000u);
}

TEST_F(LoadTest, ReplacesNumbersThatAreNotFinite) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  sw::Scene scene;
  sw::Node& node = scene.AddMesh("Odd", sw::Quad()).Highlight(kInfinity, 1).At({1, 2, 3});
  // One bad component costs the whole vertex: it is read back as the origin, its good coordinates
  // included.
  node.mesh->vertices[1].y = -kInfinity;
  // One bad element turns the whole matrix into the identity, so the position {1, 2, 3} is lost
  // with it.
  node.matrix.m[0] = std::numeric_limits<float>::quiet_NaN();
  const sw::Bytes bytes = Encode(scene);
  // Opened through a stream of the test's own, because the warnings are collected there.
  MemoryStream stream(bytes);
  ASSERT_TRUE(LoadSceneFile(stream));

  EXPECT_EQ(MeshNamed("Odd").vertices[1], Vec3());
  EXPECT_TRUE(Named("Odd").matrix.IsIdentity());
  EXPECT_EQ(Named("Odd").highlightStrength, 0);
  EXPECT_EQ(stream.LoadWarningFlags(),
            (Flags{LoadWarning::BadVector, LoadWarning::BadMatrix, LoadWarning::BadFloat}));
}

TEST_F(LoadTest, TakesAsManyObjectsAsTheTableHolds) {
  sw::Scene scene;
  // Begins at the number of objects already in use, so the file brings exactly as many as there is
  // room for.
  for (int i = ObjectCount(); i < kMaxObjects; ++i) scene.AddGroup("G" + std::to_string(i));
  ASSERT_TRUE(OpenScene(scene));
  // The last group is the root's last child. Its number, 32766, is one less than the table's size.
  EXPECT_EQ(GetLastChild({}), FindObjectByName("G32766"));
}

using MergeTest = SceneFileTest;

TEST_F(MergeTest, TwiceGivesUniqueNamesAndRecordsOfTheirOwn) {
  sw::Scene scene = SampleScene();
  // Takes the camera, the last of the sample's children, out of the scene.
  scene.children.pop_back();
  // The mark would set the background in a load; in a merge the settings must stay as they are.
  scene.pictures[kSky].background = true;
  // A name that the loader would otherwise hand out first.
  scene.AddMesh("1", sw::Quad()).Texture(kWood).Layer({.picture = kSky, .mask = 0});
  const TempFolder folder;
  const FilePath path = FilePath::From(folder.Write("sample.grp", Encode(scene)));
  const SceneRenderSettings settings = RenderSettings();

  ASSERT_TRUE(MergeSceneFileByPath(path, MergePictures::Load));
  ASSERT_TRUE(MergeSceneFileByPath(path, MergePictures::Load));

  // The first merge keeps its names, including the mesh called 1. The second therefore starts
  // numbering at 2 for Stage and ends at 9 for that mesh.
  EXPECT_EQ(DescribeTree(),
            "- LtBulb1 Stage(Slide Crate(Lid) Sheet) Frame Key 1 2(3 4(5) 6) 7 8 9");
  EXPECT_THAT(Selection().SaveSnapshot(), ElementsAre(FindObjectByName("2")));
  EXPECT_TRUE(RenderSettings() == settings);
  // Slide, Crate and the extra mesh use the picture once each, in both merges.
  EXPECT_EQ(UsesOf(sky), 6);

  sw::Node crate = Find(scene, {"Stage", "Crate"});
  ExpectMesh(crate, {{}, wood, {}, {}, sky, {}});
  // The same description is checked against the second copy by changing nothing but the name to
  // look up.
  crate.name = "4";
  ExpectMesh(crate, {{}, wood, {}, {}, sky, {}});
  // A merge brings six models, the sample's five and the extra mesh, so the copies lie six apart.
  EXPECT_EQ(Named("4").Model().Index(), Named("Crate").Model().Index() + 6);
  EXPECT_EQ(GetSplineShape(Named("6").splineShape).owner, FindObjectByName("6"));
  EXPECT_EQ(Named("8").Light(), LightId(2));
  // The mask has to refer to a slot of the second mesh itself; the number stored in the file would
  // lead to the first one's.
  EXPECT_EQ(LayersOf("9", 0).at(1).mask, MeshNamed("9").slots[0]);

  EXPECT_FALSE(MergeSceneFileByPath(FilePath::From(folder.PathOf("no.grp")), MergePictures::Load));
}

TEST_F(MergeTest, OldFormatsBringTheirModelsAndTheObjectsOfAnObjectChunk) {
  for (const int digit : {5, 7}) {
    Restart();
    sw::ChunkFile file = EncodeChunks(SampleScene(), {digit});
    const int models = ModelCount();
    // Their objects follow the models, where a merge does not look.
    ASSERT_TRUE(MergeScene(file.Join())) << digit;
    EXPECT_EQ(DescribeTree(), "- LtBulb1");
    EXPECT_EQ(ModelCount(), models + 5);

    Restart();
    // The objects of a current file go directly before the lights, whose records refer to them.
    const auto lights = std::ranges::find(file.chunks, sw::ChunkType::Lights, &sw::Chunk::type);
    file.chunks.insert(
        lights, {sw::ChunkType::Objects, EncodeChunks(SampleScene()).Body(sw::ChunkType::Objects)});
    ASSERT_TRUE(MergeScene(file.Join())) << digit;
    EXPECT_EQ(DescribeTree(), "- LtBulb1 Stage(Slide Crate(Lid) Sheet) Frame Key Cam");
    // The position comes from the old file's light record, so it was matched with an object from
    // the added chunk.
    EXPECT_EQ(ReadLight(Named("Key").Light())->localPosition, (Vec3{5, 6, 7}));
    EXPECT_EQ(MeshNamed("Lid").vertices.size(), 4u);
  }
}

TEST_F(MergeTest, WithoutPicturesLeavesTheMeshesBare) {
  ASSERT_TRUE(OpenScene(SampleScene()));
  ASSERT_TRUE(MergeScene(Encode(SampleScene()), MergePictures::Skip));

  // The merged Crate is called 3, after Stage and Slide have become 1 and 2.
  EXPECT_THAT(MeshNamed("3").slots, IsEmpty());
  EXPECT_THAT(MeshNamed("3").textureCoords, IsEmpty());
  // The first Crate, loaded with its pictures, must not lose them to the merge.
  ExpectMesh(Find(SampleScene(), {"Stage", "Crate"}), {{}, wood, {}, {}, sky, {}});
  EXPECT_EQ(UsesOf(sky), 2);
  // A merged camera must not pass for the scene's own.
  EXPECT_FALSE(Named("Cam").Camera());
}

TEST_F(MergeTest, TellsTheObserverOfTheFinishedTree) {
  sw::Scene scene;
  scene.AddGroup("A").AddGroup("B");
  // Created just before the merge, so that the building of the fixture's scene isn't among the
  // calls.
  RecordingHooks hooks;
  ASSERT_TRUE(MergeScene(Encode(scene)));
  // A and B are #3 and #4, and #2 was there before. Both link changes are reported ahead of the
  // first Created, so an observer that follows the links on a creation finds the whole tree.
  EXPECT_THAT(hooks.calls,
              ElementsAre("LinksChanged #2", "LinksChanged #3", "Created #3", "Created #4"));
}

}  // namespace
}  // namespace loomcast
