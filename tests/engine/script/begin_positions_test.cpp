/*
 * Builds begin-position files byte by byte, loads them into a small scene and checks which objects
 * and cameras they change. BeginFile lays out its fields for the chosen version, and its Load
 * hands the bytes to LoadBeginPositions. The stored records are mostly copies of live ones with a
 * few deliberate changes, so a test knows which entries differ from the scene. The outcome is read
 * from the returned result and from the scene itself, which keeps its changes from one load to the
 * next within a test. The last test reaches the loader through a script instead.
 */
#include "engine/script/reader/begin_positions.h"

#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/engine_options.h"
#include "engine/scene_file/records/object_codecs.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using enum BeginPositionsResult;

/// A begin-position file, to be written byte by byte.
struct BeginFile {
  // Chooses the layout: 5 gives names of 32 bytes and encoded object records, other numbers give
  // names of 9 bytes and the old object layout. Camera entries are counted from version 4 on.
  int version = 5;
  std::string mainCamera = "Camera";
  std::vector<ObjectRecord> objects{};
  std::vector<std::pair<std::string, CameraRecord>> cameras{};

  std::vector<uint8_t> Bytes() const {
    MemoryStream out;
    // Writes exactly `size` bytes: a longer name is cut and a shorter one filled up with zeros. An
    // empty name therefore leaves a gap of zeros.
    const auto text = [&](std::string_view name, size_t size) {
      for (size_t i = 0; i < size; ++i) out.WriteByte(i < name.size() ? name[i] : 0);
    };
    const auto floats = [&](const auto& values) {
      for (const float value : values) out.WriteFloat(value);
    };
    // The count stands in the upper half of the word, so two objects are written as 0x00020000.
    const auto count = [&](size_t n) { out.WriteUInt32(static_cast<uint32_t>(n << 16)); };
    const auto oldObject = [&](const ObjectRecord& object) {
      out.WriteUInt16(object.typeIndex);
      // Four bytes of zeros follow the nine of the name. A name of more than nine characters would
      // run into them.
      text(object.name, 9 + 4);
      floats(object.matrix.m);
      floats(std::array{0.f, object.highlightStrength, object.highlightSize, 0.f});
      out.WriteUInt32(object.colour.ToWord());
      text("", 24);
      // The type sits above the lowest seven bits, so a type of value 3 is written as 384.
      out.WriteUInt32(static_cast<uint32_t>(object.type) << 7);
      out.WriteFloat(object.oldPictureNumbers);
      text("", 12);
      out.WriteVector(object.pivot);
      text("", 20);
    };

    const size_t nameSize = version == 5 ? 32 : 9;
    out.WriteInt16(static_cast<int16_t>(version));
    text(mainCamera, nameSize);
    count(objects.size());
    for (const ObjectRecord& object : objects) {
      version == 5 ? EncodeObjectRecord(out, object) : oldObject(object);
    }
    // Files before version 4 have no count here. The loop below does not look at the version, so
    // `cameras` must stay empty for them.
    if (version >= 4) count(cameras.size());
    for (const auto& [name, camera] : cameras) {
      // The name field of an entry is two bytes longer than that of the main camera: 34 bytes in
      // version 5 and 11 in version 4.
      text(name, nameSize + 2);
      floats(camera.placement.m);
      floats(camera.orientation.m);
      out.WriteVector(camera.eye);
      floats(std::array{camera.targetDistance, camera.lens});
      out.WriteInt16(static_cast<int16_t>(camera.kind));
      if (version == 5) out.WriteFloat(9);
    }
    return {out.WrittenBytes().begin(), out.WrittenBytes().end()};
  }

  // Leaves out the last `cutOff` bytes, which must not exceed the size of the file. The stream is
  // given a pointer into `bytes`, so the vector has to live until loading ends.
  BeginPositionsResult Load(size_t cutOff = 0) const {
    const std::vector<uint8_t> bytes = Bytes();
    MemoryStream stream({bytes.data(), bytes.size() - cutOff});
    return LoadBeginPositions(stream);
  }
};

class BeginPositions : public ScriptTest {
 protected:
  // Changes a copy, so the object in the scene stays where it is until a file is loaded.
  static ObjectRecord Moved(ObjectId object, float x) {
    ObjectRecord record = GetSceneObject(object);
    record.matrix.Translate(x, 0, 0);
    return record;
  }
  static float XOf(ObjectId object) { return GetSceneObject(object).matrix.GetTranslation().x; }

  ObjectId a = Named("A", AddBox());
  ObjectId b = Named("B", AddBox());
  ObjectId c = Named("C", AddBox());
  ObjectId second = Named("Second", AllocateCameraSlot(CameraName::None));
};

TEST_F(BeginPositions, AppliesFromTheFirstDifferenceOn) {
  // A shift of 0.004 is too small to count as a difference, yet the main camera is still taken
  // from the file.
  EXPECT_EQ((BeginFile{5, "Second", {Moved(a, 0.004f)}}.Load()), NothingDiffered);
  EXPECT_EQ(Cameras().mainCamera, second);

  for (const int version : {2, 3, 4, 5}) {
    // The round before moved B and C. Without this reset, B would already match its entry and no
    // longer be the first difference.
    for (const ObjectId object : {b, c}) GetSceneObject(object).matrix = {};
    ObjectRecord changed = Moved(b, 2);
    changed.colour = {1, 2, 3, 4};
    changed.pivot = {5, 6, 7};
    ObjectRecord stranger = changed;
    stranger.name = "Nobody";
    EXPECT_EQ(
        (BeginFile{version, "A", {Moved(a, 0.004f), stranger, changed, Moved(c, 0.004f)}}.Load()),
        Done);
    // A's small shift comes before the first real difference, which is B, and is dropped. The same
    // shift on C comes after it and is applied. The unknown "Nobody" is passed over, and the box
    // "A" does not become the main camera.
    EXPECT_EQ(XOf(a), 0);
    EXPECT_EQ(GetSceneObject(b), changed);
    EXPECT_EQ(XOf(c), 0.004f);
    EXPECT_EQ(Cameras().mainCamera, second);
  }
}

TEST_F(BeginPositions, AHighlightSizeDiffersFromATenThousandthOn) {
  for (const auto& [change, expected] :
       {std::pair{0.00005f, NothingDiffered}, {0.0002f, Done}, {0.005f, Done}}) {
    // Starts each round from the same size, since an applied change stays in the scene.
    GetSceneObject(a).highlightSize = 1;
    ObjectRecord stored = GetSceneObject(a);
    stored.highlightSize += change;
    EXPECT_EQ((BeginFile{5, "A", {stored}}.Load()), expected) << change;
    EXPECT_EQ(GetSceneObject(a).highlightSize, expected == Done ? stored.highlightSize : 1);
  }
}

TEST_F(BeginPositions, UnusableFilesAreIgnoredAndCutOnesApplyInPart) {
  MemoryStream empty{std::span<const uint8_t>()};
  EXPECT_EQ(LoadBeginPositions(empty), Failed);
  // These versions report Done as well, so that nothing was applied shows only in the position and
  // the main camera checked further down.
  for (const int version : {1, 6})
    EXPECT_EQ((BeginFile{version, "Second", {Moved(a, 1)}}.Load()), Done);
  // Two objects now bear the name "A". The entry must not move the first of them.
  Named("A", c);
  EXPECT_EQ((BeginFile{5, "Second", {Moved(a, 1)}}.Load()), Done);
  EXPECT_EQ(XOf(a), 0);

  // Makes "A" unique again for the cut file.
  Named("C", c);
  // With no cameras the file ends in a count of four bytes. Cutting five also takes the last byte
  // of B's record, so A's entry is whole and B's is not. The main camera is not taken over either.
  EXPECT_EQ((BeginFile{5, "Second", {Moved(a, 1), Moved(b, 1)}}.Load(5)), Done);
  EXPECT_EQ(XOf(a), 1);
  EXPECT_EQ(XOf(b), 0);
  EXPECT_NE(Cameras().mainCamera, second);
}

TEST_F(BeginPositions, OldFilesKeepCamerasInTheirObjectsAndLightsUnmoved) {
  const ObjectId lamp = Named("Lamp", AddSpotlight(0.5));
  ObjectRecord light = Moved(lamp, 8);
  light.matrix.RotateZ(90);
  ObjectRecord camera = Moved(CurrentCameraObject(), 3);
  // In a version 3 file the camera's object carries the camera's own values: strength 10 and size
  // 20 become the eye's x and y, the pivot's y of 500 its z. The object's matrix becomes the
  // placement, while the object itself stays at 0.
  camera.highlightStrength = 10;
  camera.highlightSize = 20;
  camera.pivot = {100, 500, 0};
  camera.oldPictureNumbers = 2;

  EXPECT_EQ((BeginFile{3, "", {light, camera}}.Load()), Done);
  // The light's shift of 8 is dropped and its turn is kept.
  EXPECT_EQ(GetSceneObject(lamp).matrix, Matrix4::RotationZ(90));
  EXPECT_EQ(XOf(CurrentCameraObject()), 0);
  EXPECT_EQ(CurrentCamera(), (CameraRecord{CurrentCameraObject(),
                                           camera.matrix,
                                           {},
                                           {10, 20, 500},
                                           400,
                                           2,
                                           1,
                                           CameraKind::Ordinary}));
  // The second load must compare against the converted values. Comparing the raw record would find
  // the lamp's shift again.
  EXPECT_EQ((BeginFile{3, "", {light, camera}}.Load()), NothingDiffered);
}

TEST_F(BeginPositions, CameraEntriesApplyToCamerasOnly) {
  const CameraRecord main = CurrentCamera();
  const CameraId slot = GetSceneObject(second).Camera();
  // A is a box, but its index could also be read as a camera slot. A lookup that ignored the type
  // could then reach a camera, and the check of the main camera guards against that.
  GetSceneObject(a).typeIndex = 0;
  for (const int version : {4, 5}) {
    // Read anew for each version, so the changes add up and the second file still differs from the
    // scene.
    CameraRecord camera = CameraRecordAt(slot);
    camera.eye.x += 5;
    camera.orientation.RotateZ(20);
    EXPECT_EQ((BeginFile{version, "", {}, {{"A", camera}, {"Second", camera}}}.Load()), Done);
    EXPECT_EQ(CameraRecordAt(slot), camera);
    EXPECT_EQ(CurrentCamera(), main);
  }
}

TEST_F(BeginPositions, AScriptStartsFromTheFileThatItNames) {
  const TempFolder folder;
  folder.Write("start.beg", BeginFile{5, "Camera", {Moved(a, 10)}}.Bytes());
  const ScopedCurrentFolder inFolder(folder);
  const std::string text = "BegPosition \"start\"\n" + ObjectBlock("A", {"MovX|DELTA 1"});

  // When ignored, A starts at 0 and the motion takes it to 1; otherwise it starts at 10 and
  // reaches 11. The ignoring round comes first, while A still lies at 0.
  for (const auto& [ignore, x] : {std::pair{true, 1}, {false, 11}}) {
    Options().capabilities.Set(Capability::IgnoreBeginPositions, ignore);
    ASSERT_TRUE(ReadScriptText(text));
    PoseAt(30);
    EXPECT_EQ(XOf(a), x);
  }
}

}  // namespace
}  // namespace loomcast
